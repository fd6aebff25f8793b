// Installs, starts, stops and removes the engine's Windows service.
#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "common/seam.h"
#include "common/service_handles.h"
#include "engine/jov_enginebinding.h"
#include "engine/jov_programcheck.h"
#include "engine/jov_xarjovrixadapter.h"

#include <algorithm>

namespace
{

constexpr char ENGINE_SERVICE[] = "YxJov";
constexpr char ENGINE_PROGRAM[] = "YxJov.exe";
constexpr wchar_t DEFAULT_DISPLAY_NAME[] = L"Quorvel NT Firewall";
constexpr wchar_t ENGINE_DESCRIPTION[] = L"Personal Firewall";
constexpr DWORD CONFIG_ACCESS = SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG;

// The earlier generation of this module was a service of its own.
constexpr char OLD_SERVICE[] = "XarJovSvc";

// Either setting may be SERVICE_NO_CHANGE.
bool ChangeService(const ServiceHandles& handles, DWORD serviceType, DWORD startType)
{
    return ChangeServiceConfigA(handles.service.Get(), serviceType, startType, SERVICE_NO_CHANGE, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A service that takes longer than this to stop only goes away with a reboot.
void WaitWhileStopping(const ServiceHandles& handles)
{
    constexpr int MAX_PASSES = 30;
    constexpr DWORD MIN_PAUSE_MS = 1000;
    constexpr DWORD MAX_PAUSE_MS = 10000;

    // The state is read once more after the last pause: a service that stopped then needs no reboot.
    for (int pass = 0;; ++pass)
    {
        const auto status = handles.QueryStatus();
        if (!status || status->dwCurrentState != SERVICE_STOP_PENDING)
            return;
        if (pass == MAX_PASSES)
            break;
        g_seam.Sleep(std::clamp(status->dwWaitHint / 10, MIN_PAUSE_MS, MAX_PAUSE_MS));
    }
    CXarJovRixAdapter::PromptReboot(1);
}

void RemoveOldService()
{
    const ServiceHandles old(OLD_SERVICE);
    if (!old.manager)
        XAR_LOG(LOG_E, "[QEL][JOV]InstallService()->OpenSCManager failed, error = %d", GetLastError());
    if (!old)
        XAR_LOG(LOG_E, "[QEL][JOV]InstallService()->OpenService failed, error = %d", GetLastError());
    else if (!old.RequestStop())
        WaitWhileStopping(old);

    if (!old || !DeleteService(old.service.Get()))
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]InstallService()->DeleteService for old JOV service failed, error =%d.",
                GetLastError());
}

int StartEngine()
{
    constexpr DWORD RETRY_PAUSE_MS = 1000;

    int result = EngineApi()->yxJovSrvStart();
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]g_fpQelJovStartService(1st) result=%d.", result);
    XAR_LOGW(LOG_I, L"[QEL Debug] QelJovStartService, ret = %u", result);
    if (result == YXJOV_ERR_TRY_AGAIN)
    {
        g_seam.Sleep(RETRY_PAUSE_MS);
        result = EngineApi()->yxJovSrvStart();
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]g_fpQelJovStartService(2nd) result=%d.", result);
    }
    return result;
}

// A key that still has subkeys stays, so the parent comes last.
void DeleteEngineKeys()
{
    constexpr struct
    {
        const char* path;
        const char* label;
    } KEYS[] = {
        {REG_QEL_JOV_KEY, "_REG_ROOT_QEL_JOV"},
        {REG_QEL_KEY "\\RIX", "_REG_ROOT_QEL_RIX"},
        {REG_QEL_KEY, "_REG_ROOT_QEL"},
    };

    for (const auto& key : KEYS)
    {
        const LSTATUS result = RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.path);
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]CXarJovRixAdapter::UninstallRixDriver: RegDeleteKey %s result=%d", key.label,
                result);
    }
}

} // namespace

int CXarJovRixAdapter::InstallService(const wchar_t* displayName)
{
    if (const DWORD error = LoadQelApiOnDemand())
        return error;

    RemoveOldService();
    InstallRixDriver();

    const std::wstring program = MBWC::MBToWCString(jov_ClientPath(ENGINE_PROGRAM).c_str());
    const wchar_t* name = displayName && *displayName ? displayName : DEFAULT_DISPLAY_NAME;
    const int result = EngineApi()->yxJovSrvInstall(program.c_str(), name, ENGINE_DESCRIPTION);
    XAR_LOGW(LOG_I, L"[QEL Debug] QelJovInstallService, param = %s, %s, %s, ret = %u", program, name,
             ENGINE_DESCRIPTION, result);

    if (const ServiceHandles engine(ENGINE_SERVICE, CONFIG_ACCESS);
        !engine || !ChangeService(engine, SERVICE_NO_CHANGE, SERVICE_DEMAND_START))
        XAR_LOG(LOG_E, "[QEL][JOV]InstallService()->ChangeServiceConfig failed, error = %d", GetLastError());

    MarkAsNonInteractiveService();
    checkAndAddDoubleQuoteForJovService();
    EnableApplicationFilterForKestor();
    return result;
}

int CXarJovRixAdapter::StartJovService()
{
    return StartJovServiceWith(true);
}

// Without the driver step when the caller has just tried to install the drivers, and failed.
int CXarJovRixAdapter::StartJovServiceWith(bool bDriverStep)
{
    if (ServiceHandles(OLD_SERVICE))
    {
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]StartJovService()->Old JOV service exists! Maybe it is upgrade case. "
                           "Need to install new JOV service again.");
        InstallService(L"");
    }
    else
    {
        XAR_LOG(LOG_E, "[QEL][JOV]StartJovService()->OpenService for XarJovSvc failed, error = %d", GetLastError());
    }

    DeleteRuleFiles();
    if (bDriverStep && InstallRixDriver() == R_JOV_RIX_NEED_REBOOT)
    {
        XAR_LOG(LOG_E, "[QEL][JOV]InstallRixDriver() reported that it needs to reboot. Don't continue anymore. ");
        return R_JOV_RIX_NEED_REBOOT;
    }

    if (!EngineApi().IsLoaded())
        XAR_LOG(LOG_E, "[QEL][JOV]g_hQelApiModule is NULL");
    if (const DWORD error = LoadQelApiOnDemand())
    {
        XAR_LOG(LOG_E, "[QEL][JOV]LoadQelApi failed. Error=%d.", error);
        return error;
    }
    if (!EngineApi()->yxJovSrvStart)
        XAR_LOG(LOG_E, "[QEL][JOV]g_fpQelJovStartService is null=%d.", GetLastError());

    // The service manager runs the program that the update may have replaced.
    MarkAsNonInteractiveService();
    const CCheckedProgram program(jov_ClientPath(ENGINE_PROGRAM));
    int result = program ? StartEngine() : static_cast<int>(program.Error());
    if (result != R_JOV_SUCCESS)
        jov_SendIpc(IPC_CMD_FW_SERVICE_START_FAILED, BytesOf(uint32_t{0}));

    uint32_t statusForTheLog = 0;
    GetServiceStatus(&statusForTheLog);

    // An engine that refused the start may be running all the same; the connection has the last word.
    ForgetContextThatTheEngineLost();
    if (!m_context)
    {
        result = InitializeJov();
        if (!m_context)
            return result;
    }

    const bool bProtect = ReadMachineDword(REG_MISC_KEY, "ECSP").value_or(0) != 0;
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]bEnableSvrProtection:[%d].", bProtect);
    EnableSrvProtection(bProtect);
    return result;
}

int CXarJovRixAdapter::StopJovService()
{
    if (const DWORD error = LoadQelApiOnDemand())
        return error;

    CloseEngineConnection();
    const int result = EngineApi()->yxJovSrvStop();
    if (result == R_JOV_SUCCESS)
        m_context = 0;
    ForgetContextOfStoppedEngine();
    ForgetEngineState();
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]g_fpQelJovStopService result=%d.", result);
    XAR_LOGW(LOG_I, L"[QEL Debug] QelJovStopService, ret = %u", result);
    DeleteRuleFiles();
    return result;
}

int CXarJovRixAdapter::UninstallService()
{
    if (const DWORD error = LoadQelApiOnDemand())
        return error;

    const int result = EngineApi()->yxJovSrvUninstall();
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]UninstallService()->g_fpQelJovUninstallService() =%d.", result);
    if (result == R_JOV_SUCCESS)
    {
        CloseEngineConnection();
        ForgetEngineState();
    }

    RemoveDriversFor("CXarJovRixAdapter::UninstallService");
    DeleteEngineKeys();
    return result;
}

// The engine holds a context until it finalises it or stops. Until then the callbacks that came through it can be
// taken back only through it, so a refused finalise leaves it for the next start, stop or release.
void CXarJovRixAdapter::CloseEngineConnection()
{
    if (m_context && FinalizeJov() == R_JOV_SUCCESS)
        m_context = 0;
    ForgetContextOfStoppedEngine();
    if (m_context)
        XAR_LOG(LOG_E, "[QEL][JOV]%s() the engine keeps the context %u", __func__, m_context.load());
}

// A stopped engine holds no context, whatever its finalise answered; the next start connects anew.
void CXarJovRixAdapter::ForgetContextOfStoppedEngine()
{
    uint32_t running = TRUE;
    if (m_context && EngineApi()->yxJovIsRunning(&running) == 0 && !running)
        m_context = 0;
}

// An engine that no longer answers through the context, as after a restart of its own, forgot all that it was told
// through it, and the start connects anew. The context is finalised first: an engine that holds it all the same
// would keep our callbacks.
void CXarJovRixAdapter::ForgetContextThatTheEngineLost()
{
    uint32_t enabled = FALSE;
    if (!m_context || EngineApi()->yxJovFwIsEnabled(m_context, &enabled) == 0)
        return;
    XAR_LOG(LOG_E, "[QEL][JOV]%s() the engine does not answer through the context %u, connecting anew", __func__,
            m_context.load());
    FinalizeJov();
    m_context = 0;
    ForgetEngineState();
}

bool CXarJovRixAdapter::MarkAsNonInteractiveService()
{
    if (g_dwOperationSystemID != JOV_OS_NT6_OR_LATER)
        return false;

    const ServiceHandles engine(ENGINE_SERVICE, CONFIG_ACCESS);
    if (!engine)
        return false;

    DWORD size = 0;
    QueryServiceConfigA(engine.service.Get(), nullptr, 0, &size);

    // The texts that the record points to follow it in the same buffer.
    std::vector<QUERY_SERVICE_CONFIGA> config(size / sizeof(QUERY_SERVICE_CONFIGA) + 1);
    if (!QueryServiceConfigA(engine.service.Get(), config.data(), size, &size) ||
        !ChangeService(engine, config.front().dwServiceType & ~SERVICE_INTERACTIVE_PROCESS, SERVICE_NO_CHANGE))
        return false;

    XAR_LOG(LOG_D, "[QEL][JOV] MarkAsNonInteractiveService() Succeed.");
    return true;
}

// Unquoted, a path with a space would let Windows start a program that is named like its first word.
void CXarJovRixAdapter::checkAndAddDoubleQuoteForJovService()
{
    RegistryKey key;
    std::string path;
    key.Open(HKEY_LOCAL_MACHINE, std::string(REG_SERVICES_KEY "\\") + ENGINE_SERVICE, KEY_READ | KEY_WRITE);
    if (key.ReadString("ImagePath", path, MAX_PATH) != ERROR_SUCCESS)
        return;
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]checkAndAddDoubleQuoteForJovService() szJovServicePath=%s", path);

    const std::string quoted = '"' + path + '"';
    if (path.starts_with('"') || quoted.size() > MAX_PATH)
        return;

    XAR_LOG(LOG_DEBUG, "[QEL][JOV]checkAndAddDoubleQuoteForJovService() szJovServicePath after=%s", quoted);
    if (const LSTATUS error = key.WriteString("ImagePath", quoted))
        XAR_LOG(LOG_E, "[QEL][JOV]checkAndAddDoubleQuoteForJovService() RegSetValueEx failed=%d", error);
}
