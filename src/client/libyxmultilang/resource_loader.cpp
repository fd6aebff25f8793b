#include "client/libyxmultilang/language_suffixes.h"
#include "client/libyxmultilang/multi_lang.h"
#include "client/libyxmultilang/version_resource.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/mbwc.h"
#include "common/seam.h"
#include "common/system_info.h"

#include <atomic>
#include <optional>

namespace
{

constexpr char WIDE_LOADER[] = "LoadLibrary_MultiLangW";
constexpr size_t MAX_CONVERTED_NAME_SIZE = 2 * MAX_PATH;

constinit std::atomic<HMODULE> g_hResourceModule;

// A library's full path, taken apart where the suffix of a variant goes.
struct LibraryPath
{
    std::wstring folder;
    std::wstring name;
    std::wstring extension; // with its dot

    std::wstring Plain() const { return folder + name + extension; }
    std::wstring Variant(const wchar_t* suffix) const { return folder + name + L'_' + suffix + extension; }
};

LibraryPath SplitPath(const std::wstring& path)
{
    const size_t nameStart = path.find_last_of(L"\\/:") + 1;
    const std::wstring file = path.substr(nameStart);
    const size_t dot = std::min(file.rfind(L'.'), file.size());
    return {path.substr(0, nameStart), file.substr(0, dot), file.substr(dot)};
}

// A file without a drive loses its own folder to the host's. Nothing when that one is unknown.
std::optional<LibraryPath> Locate(const std::wstring& file)
{
    wchar_t host[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, host, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::nullopt;

    LibraryPath path = SplitPath(file);
    if (file.size() < 2 || file[1] != L':')
        path.folder = SplitPath(host).folder;
    return path;
}

bool Exists(const std::wstring& path)
{
    char narrow[MAX_PATH];
    return MBWC::WCToMB(path.c_str(), narrow, MAX_PATH) != 0 && PathExists(narrow);
}

std::wstring ChooseVariant(const LibraryPath& path, LANGID language, DWORD version)
{
    std::vector<const wchar_t*> suffixes = FallbackSuffixesOf(language);
    if (const wchar_t* exact = ExactSuffixOf(language))
    {
        XAR_LOGW(LOG_D, L"%S - sSuffix: %s, sysLid: %04x", WIDE_LOADER, path.name + L'_' + exact, language);
        suffixes.insert(suffixes.begin(), exact);
    }

    for (const wchar_t* suffix : suffixes)
    {
        const std::wstring variant = path.Variant(suffix);
        if (Exists(variant) && VersionResource(variant).MajorAndMinorVersion() == version)
            return variant;
    }
    return path.Plain();
}

// Windows 9x knows only the system's language, takes no related one for it, and compares no versions.
std::wstring ChooseVariantOn9x(const std::wstring& file)
{
    const LANGID language = g_seam.GetSystemDefaultLangID();
    const std::optional<LibraryPath> path = Locate(file);
    if (!path || GetProductLangIdW(file.c_str()) == language)
        return file;

    for (const wchar_t* suffix : {ExactSuffixOf(language), ENGLISH_SUFFIX})
    {
        if (suffix && !path->extension.empty() && Exists(path->Variant(suffix)))
            return path->Variant(suffix);
    }
    return path->Plain();
}

HMODULE RefuseNullName()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

} // namespace

HMODULE LoadLibrary_MultiLangW(const wchar_t* file, int languageChoice, const wchar_t* versionReference)
{
    if (!file)
        return RefuseNullName();
    const std::optional<LibraryPath> path = Locate(file);
    if (!path)
        return LoadLibraryW(file);

    const LANGID language =
        languageChoice == LANGUAGE_OF_SYSTEM ? g_seam.GetSystemDefaultLangID() : g_seam.GetUserDefaultLangID();
    const LANGID productLanguage = GetProductLangIdW(file);
    XAR_LOGW(LOG_D, L"%S - sFile: %s, productLid: %04x, sysLid: %04x", WIDE_LOADER, file, productLanguage, language);
    if (productLanguage == language)
        return LoadLibraryW(file);

    const DWORD version = VersionResource(versionReference ? versionReference : file).MajorAndMinorVersion();
    return LoadLibraryW(ChooseVariant(*path, language, version).c_str());
}

HMODULE LoadLibrary_MultiLangA(const char* file, int languageChoice)
{
    if (!file)
        return RefuseNullName();
    wchar_t wide[MAX_CONVERTED_NAME_SIZE];
    if (!MBWC::MBToWC(file, wide, std::size(wide)))
        return LoadLibraryA(file);

    if (IsWindowsNT())
        return LoadLibrary_MultiLangW(wide, languageChoice);
    return LoadLibraryA(MBWC::WCToMBString(ChooseVariantOn9x(wide).c_str()).c_str());
}

HMODULE GetResourceModuleHandle(const char* moduleName)
{
    if (moduleName)
        return GetModuleHandleA(moduleName);

    if (!g_hResourceModule)
        g_hResourceModule = LoadLibrary_MultiLangA("Mervic.exe", LANGUAGE_OF_SYSTEM);
    const HMODULE module = g_hResourceModule;
    return module ? module : GetModuleHandleA(nullptr);
}
