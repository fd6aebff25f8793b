#include "client/libyxmultilang/multi_lang.h"
#include "client/libyxmultilang/version_resource.h"
#include "common/client_keys.h"
#include "common/file_system.h"
#include "common/mbwc.h"
#include "common/registry.h"
#include "common/seam.h"
#include "common/system_info.h"

namespace
{

LANGID GetInstalledClientLanguage()
{
    const bool nt = IsWindowsNT();
    RegistryKey key;
    std::wstring path;
    key.Open(HKEY_LOCAL_MACHINE, nt ? REG_CLIENT_KEY : REG_CLIENT_KEY_9X);
    key.ReadString(L"Application Path", path, (MAX_PATH + 1) * sizeof(wchar_t));

    const size_t backslash = path.rfind(L'\\');
    if (backslash == path.npos || backslash == 0)
        return 0;
    return VersionResource(path.substr(0, backslash + 1) + (nt ? L"wyvntres.dll" : L"wyvwin97.dll")).FirstLanguage();
}

std::string GetScanIniFolder()
{
    if (!IsWindowsNT())
    {
        char windows[MAX_PATH];
        const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
        return std::string(windows, length < MAX_PATH ? length : 0);
    }

    RegistryKey key;
    std::string folder;
    key.Open(HKEY_LOCAL_MACHINE, REG_CLIENT_KEY);
    key.ReadString("Application Path", folder, MAX_PATH);
    return folder;
}

bool ReadMultiLangSwitch()
{
    const std::string ini = WithTrailingBackslash(GetScanIniFolder()) + "Xarscan.ini";
    return GetPrivateProfileIntA("INI_CLIENT_SETUP_SECTION", "SupportMultiLang", 0, ini.c_str()) == 1;
}

} // namespace

LANGID GetProductLangIdW(const wchar_t* file)
{
    const LANGID language = file && *file ? VersionResource(file).FirstLanguage() : 0;
    return language != 0 ? language : GetInstalledClientLanguage();
}

LANGID GetProductLangIdA(const char* file)
{
    return GetProductLangIdW(MBWC::MBToWCString(file).c_str());
}

bool IsMultiLangSupported()
{
    static const bool supported = ReadMultiLangSwitch();
    return supported;
}

bool UsesLocalizedTexts()
{
    return !IsMultiLangSupported() || GetProductLangIdA(nullptr) == g_seam.GetSystemDefaultLangID();
}
