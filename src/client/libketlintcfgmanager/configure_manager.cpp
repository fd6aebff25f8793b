#include "client/libketlintcfgmanager/configure_manager.h"

#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "common/registry.h"

#include <atomic>

// First line of an operation: names it for its log lines, and traces its entry and exit.
#define TRACE_OPERATION(name)                                                                                          \
    constexpr char FUNCTION[] = "KetlIntegration::CConfigureManager::" name;                                           \
    XAR_TRACE_SCOPE(LOG_D, FUNCTION)

namespace KetlIntegration
{
namespace
{

constexpr wchar_t CONFIGURATION_KEY[] = L"" REG_CLIENT_KEY "\\KetlIntegrationConfiguration";
constexpr wchar_t INI_SECTION[] = L"Global Setting";

UTIL::CSingletonLocker g_instanceLock;
std::atomic<CConfigureManager*> g_instance;

template <class Char>
int CheckText(const char* function, const char* what, const Char* text)
{
    if (text && *text)
        return CONFIGURE_OK;
    XAR_LOG(LOG_E, "%s - Input %s is %s.", function, what, text ? "empty" : "NULL");
    return text ? CONFIGURE_EMPTY_ARGUMENT : CONFIGURE_NULL_ARGUMENT;
}

int CheckValueName(const char* function, const wchar_t* name)
{
    return CheckText(function, "registry value name", name);
}

template <class Char>
int CheckIniPath(const char* function, const Char* path)
{
    return CheckText(function, "source INI file name", path);
}

int OpenKeyFailed(const char* function, LSTATUS error)
{
    XAR_LOG(LOG_E, "%s - ::RegOpenKeyExW failed with Windows error code: [%d].", function, error);
    return CONFIGURE_OPEN_KEY_FAILED;
}

void CloseKey(const char* function, RegistryKey& key)
{
    if (const LSTATUS error = key.Close())
        XAR_LOG(LOG_E, "%s - ::RegCloseKey failed with Windows error code: [%d].", function, error);
    else
        XAR_LOG(LOG_D, "%s - ::RegCloseKey succeeded.", function);
}

bool IsEnabledInCache(const char* function, const std::map<uint32_t, uint32_t>& cache, uint32_t id)
{
    XAR_LOG(LOG_D, "%s - Current client is running as Quorvel client.", function);
    const auto found = cache.find(id);
    if (found == cache.end())
    {
        XAR_LOG(LOG_D, "%s - Configure ID:[%d] does not find in cache.", function, id);
        return false;
    }
    XAR_LOG(LOG_D, "%s - Configure information - ID:[%d], Value:[%d].", function, id, found->second);
    return found->second != 0;
}

bool IsEnabledInRegistry(const char* function, const std::map<uint32_t, CConfigureKey>& table, uint32_t id)
{
    XAR_LOG(LOG_D, "%s - Current client is running as Brom client.", function);
    const auto found = table.find(id);
    if (found == table.end())
    {
        XAR_LOG(LOG_E, "%s - Configure ID: [%d] is not found in configuration table.", function, id);
        return false;
    }

    const CConfigureKey& key = found->second;
    uint32_t value = key.defaultValue;
    if (const int error = CConfigureManager::GetRegistryValueInteger(key.name.c_str(), value))
        XAR_LOG(
            LOG_E,
            "%s - KetlIntegration::CConfigureManager::GetRegistryValueInteger failed with Quorvel error code: [%d].",
            function, error);
    else
        XAR_LOG(LOG_D, "%s - The registry value: [%S][%d].", function, key.name, value);
    return value != 0;
}

int CopyFromIni(const char* function, const CConfigureKey& key, const wchar_t* iniPath)
{
    XAR_LOG(LOG_D, "%s - Update key: [%S].", function, key.name);
    const int value = CConfigureManager::GetIniValueInteger(INI_SECTION, key.name.c_str(), key.defaultValue, iniPath);
    XAR_LOG(LOG_D, "%s - Key value from INI: [%d].", function, value);

    const int result = CConfigureManager::SetRegistryValueInteger(key.name.c_str(), value);
    if (result != CONFIGURE_OK)
        XAR_LOG(
            LOG_E,
            "%s - KetlIntegration::CConfigureManager::SetRegistryValueInteger failed on key: [%S] with Quorvel error code: [%d].",
            function, key.name, result);
    else
        XAR_LOG(LOG_I, "%s - KetlIntegration::CConfigureManager::SetRegistryValueInteger succeeded.", function);
    return result;
}

void RunCallback(const char* function, const CConfigureKey& key)
{
    XAR_LOG(LOG_D, "%s - Update key callback action is enable.", function);
    if (!key.callback)
    {
        XAR_LOG(LOG_D, "%s - Update key callback function is NULL.", function);
        return;
    }
    XAR_LOG(LOG_D, "%s - Update key callback >>>", function);
    key.callback(0);
    XAR_LOG(LOG_D, "%s - Update key callback <<<", function);
}

} // namespace

CConfigureManager& GetConfigureManagerInstance()
{
    if (!g_instance)
    {
        const UTIL::CAutoSingletonLocker lock(g_instanceLock);
        static CConfigureManager manager;
        g_instance = &manager;
    }
    return *g_instance;
}

CConfigureManager::CConfigureManager()
{
    TRACE_OPERATION("CConfigureManager");
    m_bFullClient = IsRunAsQuorvelClient();
    ReloadConfigureCache();
}

CConfigureManager::~CConfigureManager()
{
    TRACE_OPERATION("~CConfigureManager");
}

bool CConfigureManager::IsEnable(uint32_t id) const
{
    TRACE_OPERATION("IsEnable");
    return m_bFullClient ? IsEnabledInCache(FUNCTION, m_cache, id) : IsEnabledInRegistry(FUNCTION, m_table, id);
}

int CConfigureManager::CreateKeyFromIniA(const char* iniPath, bool runCallbacks) const
{
    TRACE_OPERATION("CreateKeyFromIniA");
    return UpdateKeyFromIniA(iniPath, runCallbacks);
}

int CConfigureManager::UpdateKeyFromIniA(const char* iniPath, bool runCallbacks) const
{
    TRACE_OPERATION("UpdateKeyFromIniA");
    if (const int result = CheckIniPath(FUNCTION, iniPath))
        return result;

    // Strictly, since a mangled path names no file, and every switch would be reset to its default.
    std::wstring widePath;
    DWORD error = 0;
    if (!MBWC::MBToWCAssign(iniPath, widePath, CP_UTF8, MB_ERR_INVALID_CHARS, &error))
    {
        XAR_LOG(LOG_E, "%s - MBWC::WCToMB failed with Windows error code: [%d].", FUNCTION, error);
        return CONFIGURE_BAD_UTF8;
    }
    return UpdateKeyFromIniW(widePath.c_str(), runCallbacks);
}

int CConfigureManager::CreateKeyFromIniW(const wchar_t* iniPath, bool runCallbacks) const
{
    TRACE_OPERATION("CreateKeyFromIniW");
    return UpdateKeyFromIniW(iniPath, runCallbacks);
}

int CConfigureManager::UpdateKeyFromIniW(const wchar_t* iniPath, bool runCallbacks) const
{
    TRACE_OPERATION("UpdateKeyFromIniW");
    if (const int result = CheckIniPath(FUNCTION, iniPath))
        return result;
    XAR_LOG(LOG_D, "%s - Source INI file: [%S].", FUNCTION, iniPath);
    if (m_table.empty())
        return CONFIGURE_NOT_READY;

    int firstFailure = CONFIGURE_OK;
    for (const auto& [id, key] : m_table)
    {
        if (const int result = CopyFromIni(FUNCTION, key, iniPath))
            firstFailure = firstFailure == CONFIGURE_OK ? result : firstFailure;
        else if (runCallbacks)
            RunCallback(FUNCTION, key);
        else
            XAR_LOG(LOG_D, "%s - Update key callback action is disable.", FUNCTION);
    }
    return firstFailure;
}

int CConfigureManager::GetRegistryValueInteger(const wchar_t* name, uint32_t& value)
{
    TRACE_OPERATION("GetRegistryValueInteger");
    if (const int result = CheckValueName(FUNCTION, name))
        return result;

    RegistryKey key;
    if (const LSTATUS error = key.Open(HKEY_LOCAL_MACHINE, CONFIGURATION_KEY))
        return OpenKeyFailed(FUNCTION, error);
    const ScopeExit closeKey([&] { CloseKey(FUNCTION, key); });

    DWORD stored = 0;
    if (const LSTATUS error = key.ReadDword(name, stored))
    {
        XAR_LOG(LOG_E, "%s - ::RegQueryValueExW failed with Windows error code: [%d].", FUNCTION, error);
        return CONFIGURE_READ_VALUE_FAILED;
    }
    value = stored;
    XAR_LOG(LOG_D, "%s - Get registry integer value succeeded", FUNCTION);
    XAR_LOG(LOG_D, "%s - Registry integer value: [%d].", FUNCTION, value);
    return CONFIGURE_OK;
}

int CConfigureManager::SetRegistryValueInteger(const wchar_t* name, uint32_t value)
{
    TRACE_OPERATION("SetRegistryValueInteger");
    if (const int result = CheckValueName(FUNCTION, name))
        return result;

    RegistryKey key;
    if (const LSTATUS error = key.Create(HKEY_LOCAL_MACHINE, CONFIGURATION_KEY, KEY_ALL_ACCESS))
        return OpenKeyFailed(FUNCTION, error);
    const ScopeExit closeKey([&] { CloseKey(FUNCTION, key); });

    if (const LSTATUS error = key.WriteDword(name, value))
    {
        XAR_LOG(LOG_E, "%s - ::RegSetValueEx failed with Windows error code: [%d].", FUNCTION, error);
        return CONFIGURE_WRITE_VALUE_FAILED;
    }
    XAR_LOG(LOG_D, "%s - ::RegSetValueEx succeeded on registry value: [%S][%d].", FUNCTION, name, value);
    return CONFIGURE_OK;
}

int CConfigureManager::GetIniValueInteger(const wchar_t* section, const wchar_t* key, int fallback,
                                          const wchar_t* iniPath)
{
    TRACE_OPERATION("GetIniValueInteger");
    return GetPrivateProfileIntW(section, key, fallback, iniPath);
}

int CConfigureManager::ReloadConfigureCache()
{
    TRACE_OPERATION("ReloadConfigureCache");
    m_cache.clear();
    for (const auto& [id, key] : m_table)
    {
        XAR_LOG(LOG_D, "%s - Configure information - ID:[%d], Key Name:[%S], Value:[%d].", FUNCTION, id, key.name,
                key.defaultValue);
        m_cache.emplace(id, key.defaultValue);
    }
    return CONFIGURE_OK;
}

bool CConfigureManager::IsRunAsQuorvelClient()
{
    TRACE_OPERATION("IsRunAsQuorvelClient");
    constexpr struct
    {
        const char* name;
        const char* key;
    } OTHER_KINDS[] = {{"Brom", REG_BROM_KEY}, {"Pelmet-SVC", REG_HOSTED_AGENT_KEY}};

    for (const auto& [name, key] : OTHER_KINDS)
    {
        const LSTATUS error = RegistryKey().Open(HKEY_LOCAL_MACHINE, key);
        if (error == ERROR_SUCCESS)
        {
            XAR_LOG(LOG_D, "%s - Current client is %s client.", FUNCTION, name);
            return false;
        }
        XAR_LOG(LOG_E, "%s - ::RegOpenKeyExW %s Reg Key failed with Windows error code: [%d].", FUNCTION, name, error);
    }
    XAR_LOG(LOG_D, "%s - Current client is Quorvel client.", FUNCTION);
    return true;
}

} // namespace KetlIntegration
