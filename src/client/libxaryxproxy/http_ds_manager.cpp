#include "client/libxaryxproxy/http_ds_manager.h"

#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"

namespace
{

constexpr DWORD DEFAULT_FILE_NUMBER = 1;
constexpr DWORD DEFAULT_PERIOD_SECONDS = 1200;

DWORD ReadSetting(const char* name, DWORD fallback)
{
    RegistryKey key;
    key.Open(HKEY_LOCAL_MACHINE, REG_MISC_KEY, KEY_READ | KEY_WRITE | KEY_WOW64_32KEY);
    return key.ReadDwordOr(name, fallback);
}

// Its constructor's first log line sets the log up, which therefore outlives it.
CHTTPDSManager g_httpDSManager;

} // namespace

CHTTPDSManager::CHTTPDSManager()
{
    constexpr char FUNCTION[] = "CHTTPDSManager::CHTTPDSManager";
    XAR_TRACE_SCOPE(LOG_D, FUNCTION);
    m_dwFileNumber = ReadSetting("HTTPDSFileNumber", DEFAULT_FILE_NUMBER);
    m_periodSeconds = ReadSetting("HTTPDSPeriodInSecond", DEFAULT_PERIOD_SECONDS);
    XAR_LOG(LOG_D, "%s - [DS-Http] HTTPDSPeriodInSecond (%d) HTTPDSFileNumber is (%d).", FUNCTION,
            static_cast<DWORD>(m_periodSeconds), m_dwFileNumber);
}

CHTTPDSManager::~CHTTPDSManager()
{
    XAR_TRACE_SCOPE(LOG_D, "CHTTPDSManager::~CHTTPDSManager");
}
