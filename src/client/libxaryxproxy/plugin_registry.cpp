// The registry side of the browser plug-ins.
#include "client/libxaryxproxy/proxy_installer.h"
#include "client/libxaryxproxy/proxy_registry.h"
#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"

namespace
{

constexpr DWORD DEFAULT_INSTALL_TIMEOUT_MS = 30000;

constexpr std::pair<const char*, const char*> ALERT_PAGES[] = {
    {"HostFilterAlertFile", "HosFAlt.htm"},
    {"HostFilterErrorFile", "HosFErr.htm"},
    {"PrivacyDataAlertFile", "PDPAlt.htm"},
    {"UrlFilterAlertFile", "UrlFAlt.htm,UrlFErr.htm<99>,UrlFPhis.htm<17>,UrlFDnsS.htm<97>"},
    {"UrlFilterCredAlertFile", "UrlFCredScore.htm,UrlFCredLevel.htm<0:1:2:3>"},
};

bool ReportUncreatedKey(const std::wstring& path)
{
    XAR_LOGW(LOG_E, L"%s - fail to create registry key (%s) for HTTPS plugin", L"CreateBrowserPluginRegKey", path);
    return false;
}

// The log names the key as the older family has it, whichever family was tried.
bool CreateFamilyKey(RegistryKey& key, const wchar_t* subkey, DWORD* disposition = nullptr)
{
    key.Create(HKEY_LOCAL_MACHINE, ProxyFamilyKey(subkey), KEY_READ | KEY_WRITE, REG_OPTION_NON_VOLATILE, disposition);
    return key || ReportUncreatedKey(ProxyFamilyKey(subkey, PROXY_KIND_YXPROXY));
}

bool CreateHttpsFilterKey()
{
    RegistryKey key;
    DWORD disposition = 0;
    if (!CreateFamilyKey(key, L"Scan\\http\\HttpsFilter", &disposition))
        return false;

    if (disposition == REG_CREATED_NEW_KEY)
        key.WriteDword("enable", 0);
    for (const auto& [name, pages] : ALERT_PAGES)
        key.WriteString(name, pages);
    return true;
}

bool CreatePluginManagerKey()
{
    RegistryKey key;
    if (!CreateFamilyKey(key, L"PluginManager"))
        return false;

    const auto isMissing = [&](const char* name) {
        return key.Query(name, nullptr, nullptr, nullptr) != ERROR_SUCCESS;
    };
    if (isMissing("filename"))
        key.WriteString("filename", "YxPlgAdp.dll");
    for (const char* name : {"enable", "enableIE", "enableFirefox"})
    {
        if (isMissing(name))
            key.WriteDword(name, 0);
    }
    return true;
}

bool RecordFirstInstallationDone()
{
    RegistryKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, REG_MISC_KEY) != ERROR_SUCCESS)
        return ReportUncreatedKey(L"" REG_MISC_KEY);
    key.WriteDword("BrowserPluginFirstInstallation", 0);
    return true;
}

} // namespace

DWORD GetBrowserPluginInstallTimeout()
{
    constexpr char VALUE_NAME[] = "InstallHttpsPluginTimeout";

    RegistryKey key;
    DWORD timeoutMs = 0;
    if (const LSTATUS openError = key.Open(HKEY_LOCAL_MACHINE, REG_CLIENT_KEY "\\URL Filtering", KEY_READ | KEY_WRITE))
        XAR_LOG(LOG_D,
                "%s - Open registry:URL Filter fail with error code: %u, use default timeout for HTTPS plug-in "
                "installation",
                __func__, openError);
    else if (const LSTATUS readError = key.ReadDword(VALUE_NAME, timeoutMs))
        XAR_LOG(LOG_D, "%s - Query HTTPS plug-in install timeout value fail with error code: %u", __func__, readError);
    else if (timeoutMs == 0)
        XAR_LOG(LOG_D, "%s - Get an abnormal timeout value(%u), use default timeout for HTTPS plug-in installation",
                __func__, timeoutMs);

    if (timeoutMs == 0)
    {
        timeoutMs = DEFAULT_INSTALL_TIMEOUT_MS;
        if (key)
            key.WriteDword(VALUE_NAME, timeoutMs);
    }
    XAR_LOG(LOG_D, "%s - Timeout for HTTPS plug-in installation: %u", __func__, timeoutMs);
    return timeoutMs;
}

bool CreateBrowserPluginRegKey()
{
    bool allCreated = CreateHttpsFilterKey();
    allCreated &= CreatePluginManagerKey();
    allCreated &= RecordFirstInstallationDone();
    return allCreated;
}
