#include "rules/jov_clientlayout.h"

#include "base/jov_clientinfo.h"
#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/registry.h"

#include <shlwapi.h>

namespace
{

constexpr char SERVER_SITE_FILE[] = "private\\xarserver.ini";
constexpr char SERVER_SITE_PORT_FILE[] = "XrUninst.ini";

} // namespace

bool GetApplicationPath(std::wstring& path)
{
    constexpr wchar_t KEY[] = L"" REG_CLIENT_KEY;
    constexpr wchar_t VALUE[] = L"Application Path";

    RegistryKey key;
    if (const LSTATUS error = key.Open(HKEY_LOCAL_MACHINE, KEY, KEY_QUERY_VALUE))
    {
        XAR_LOGW(LOG_FATAL, L"[GetApplicationPath] - Failed to open reg key (%s), code: %d", KEY, error);
        return false;
    }
    try
    {
        const LSTATUS error = key.ReadString(VALUE, path);
        if (error != ERROR_SUCCESS)
            XAR_LOGW(LOG_FATAL, L"[GetApplicationPath] - Failed to query value of (%s), code: %d", VALUE, error);
        return error == ERROR_SUCCESS && !path.empty();
    }
    catch (const std::bad_alloc&)
    {
        XAR_LOGW(LOG_FATAL, L"[GetApplicationPath] - Failed to allocate memory");
        return false;
    }
}

DWORD GetCurrentLocation()
{
    XAR_LOG(LOG_D, "%s - [GetCurrentLocation] >>>", __func__);
    const DWORD location = JOVGetDWORDRegValue(REG_CLIENT_KEY "\\Location Awareness Setting", "CurrentLocation");
    XAR_LOG(LOG_D, "%s - [GetCurrentLocation] dwCurrentLocation = %d", __func__, location);
    XAR_LOG(LOG_D, "%s - [GetCurrentLocation] <<<", __func__);
    return location;
}

DWORD JOVGetDWORDRegValue(const char* pszSection, const char* pszValueName)
{
    RegistryKey key;
    DWORD value = 0;
    DWORD type = REG_NONE;
    if (!pszSection)
        XAR_LOG(LOG_D, "%s - [JOVGetDWORDRegValue] pszSection is null", __func__);
    else if (!pszValueName)
        XAR_LOG(LOG_D, "%s - [JOVGetDWORDRegValue] pszValueName is null", __func__);
    else if (const LSTATUS openError = key.Open(HKEY_LOCAL_MACHINE, pszSection))
        XAR_LOG(LOG_D, "%s - [JOVGetDWORDRegValue] Can't open %s to read %s, err=%d", __func__, pszSection,
                pszValueName, openError);
    else if (const LSTATUS readError = key.ReadDword(pszValueName, value, &type))
        XAR_LOG(LOG_D, "%s - [JOVGetDWORDRegValue] Can't read the value of %s\\%s, err=%d", __func__, pszSection,
                pszValueName, readError);
    else if (type != REG_DWORD)
        XAR_LOG(LOG_D, "%s - [JOVGetDWORDRegValue] The value is not in type REG_DWORD", __func__);
    return value;
}

bool GetServerSslPort(DWORD& port)
{
    std::string folder;
    if (!GetServerLocalPath(folder))
        return false;

    const auto read = [&](const char* file, const char* section, const char* key) {
        return GetPrivateProfileIntA(section, key, 0, (WithTrailingBackslash(folder) + file).c_str());
    };
    if (read(SERVER_SITE_FILE, "YXCSS", "NOB_INSTALL") == 0)
        return false;
    port = read(SERVER_SITE_PORT_FILE, "NOB_SSL", "SSLPort");
    return true;
}

std::vector<std::string> GetServerPortFiles()
{
    std::string folder;
    if (!GetServerLocalPath(folder))
        return {};
    folder = WithTrailingBackslash(folder);
    return {folder + SERVER_PORTS_FILE, folder + SERVER_SITE_FILE, folder + SERVER_SITE_PORT_FILE};
}

std::wstring& AppendPath(std::wstring& path, const std::wstring& relativePart)
{
    // PathAppendW takes any buffer for one of MAX_PATH characters.
    std::wstring joined = path;
    joined.resize(std::max<size_t>(path.size() + relativePart.size() + 2, MAX_PATH));
    if (!PathAppendW(joined.data(), relativePart.c_str()))
        return path;

    path = joined.substr(0, joined.find(L'\0'));
    if (relativePart == L"\\")
        path.erase(std::min(path.rfind(L'\\'), path.size())) += L'\\';
    return path;
}
