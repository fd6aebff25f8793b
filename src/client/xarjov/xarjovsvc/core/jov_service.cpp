#include "core/jov_service.h"

#include "base/jov_platform.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "containment/jov_xarjovopp.h"
#include "core/jov_application.h"
#include "core/jov_changes.h"
#include "core/jov_componentupdate.h"
#include "core/jov_policypack.h"
#include "log/jov_xarjovlogmanager.h"
#include "network/jov_localaddresses.h"
#include "network/jov_serveraddresses.h"

namespace
{

constexpr char EXIT_EVENT_NAME[] = "XarJovSvcExit_6C41F0B2_7E95_4D3A_8B27_90F5A1C3D864";
constexpr char ENGINE_READY_EVENT_NAME[] = "XarJovRixReady_6C41F0B2_7E95_4D3A_8B27_90F5A1C3D864";

constexpr char STATUS_VALUE[] = "JOVServiceStatus";
constexpr DWORD STATUS_STOPPED = 0;
constexpr DWORD STATUS_STARTING = 10;
constexpr DWORD STATUS_STARTED = 100;

// The one result of the engine's start, besides 0, after which the firewall counts as started.
constexpr int START_RESULT_TOLERATED = 3;

constexpr DWORD NIC_THREAD_WAIT_MS = 10000;
constexpr DWORD MAX_APPLICATION_PATH_BYTES = 520;

// Lets one start or stop run at a time, and guards the thread.
CXarJovLock g_serviceLock;
CXarJovThread g_nicChangeThread;
std::atomic<bool> g_bNicThreadDismissed = false;

LSTATUS UpdateJOVStatus(const char* name, DWORD value)
{
    RegistryKey key;
    if (const LSTATUS result = key.Open(HKEY_LOCAL_MACHINE, REG_JOV_KEY, KEY_ALL_ACCESS))
        return result;
    const LSTATUS result = key.WriteDword(name, value);
    XAR_LOG(LOG_E, "[JOV] UpdateJOVStatus ==> (%d)", value);
    return result;
}

// The client's monitor program; empty when the client's folder is not on record.
std::wstring GetProgramPath()
{
    RegistryKey key;
    std::wstring folder;
    key.Open(HKEY_LOCAL_MACHINE, REG_CLIENT_KEY);
    if (key.ReadString(L"Application Path", folder, MAX_APPLICATION_PATH_BYTES) != ERROR_SUCCESS)
        return {};
    return folder + (folder.ends_with(L'\\') ? L"" : L"\\") + L"Wyvntmon.exe";
}

// Makes the engine register with the Windows Security Center anew, with the monitor as the program to open.
void ResetSecurityCenterRegistration()
{
    RegistryKey key;
    if (const LSTATUS result = key.Open(HKEY_LOCAL_MACHINE, REG_QEL_JOV_KEY, KEY_READ | KEY_WRITE))
    {
        XAR_LOG(LOG_DEBUG, "jovStartService() fail to open %s, dwRet = %d", REG_QEL_JOV_KEY, result);
        return;
    }
    LSTATUS result = key.WriteDword("WscComRegistered", 0);
    XAR_LOG(LOG_DEBUG, "jovStartService() reset WscComRegistered, dwRet = %d", result);
    result = key.WriteString(L"ProductExe", GetProgramPath());
    XAR_LOG(LOG_DEBUG, "jovStartService() set ProductExe, dwRet = %d", result);
}

// True when the machine has addresses to build rules for.
bool jov_PrepareService()
{
    jov_SetRixParameters();
    const bool haveAddresses = jov_GetLocalIpList() == 0 && g_nNumOfNic > 0;
    if (haveAddresses)
        jov_GetServerIP();
    jov_GetProfileName();
    jov_SendIpc(IPC_CMD_FW_STATUS_CHANGED);
    return haveAddresses;
}

// A named event keeps its state while anybody holds it, so it may still tell of the last run.
void ResetNamedEvents()
{
    for (const UniqueHandle* event : {&g_hExitEvent, &g_hEngineReadyEvent})
    {
        if (*event)
            ResetEvent(event->Get());
    }
}

// The objects of an earlier start stay: other threads may be using them.
void jov_InitService()
{
    XAR_LOG(LOG_DEBUG, "jov_InitService()");
    if (!g_hNicChangeEvent)
        g_hNicChangeEvent.Reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!g_hExitEvent)
        g_hExitEvent.Reset(CreateEventA(nullptr, TRUE, FALSE, jov_GlobalObjectName(EXIT_EVENT_NAME).c_str()));
    if (!g_hEngineReadyEvent)
    {
        g_hEngineReadyEvent.Reset(
            CreateEventA(nullptr, TRUE, FALSE, jov_GlobalObjectName(ENGINE_READY_EVENT_NAME).c_str()));
    }
    if (!g_hApplyMutex)
        g_hApplyMutex.Reset(CreateMutexA(nullptr, FALSE, nullptr));
    ResetNamedEvents();
}

void StartThreads()
{
    if (g_lpJovLog)
        g_lpJovLog->StartLogManager();
    g_bNicThreadDismissed = false;
    if (g_nicChangeThread.Join(0) && !g_nicChangeThread.Start("jov_NicChangeCallbackThread", [] {
            jov_NicChangeCallbackThread(g_bNicThreadDismissed);
        }))
    {
        XAR_LOG(LOG_E, "[JOV]jovStartService start Nic change callback thread failed. Error = %d", GetLastError());
    }
}

} // namespace

int jov_StartService()
{
    const std::lock_guard lock(g_serviceLock);
    XAR_LOG(LOG_E, "[JOV] jovStartService() ==> Start Launch JOV Service.");
    ResetNamedEvents();
    ResetSecurityCenterRegistration();
    UpdateJOVStatus(STATUS_VALUE, STATUS_STARTING);

    jov_UpdateRixComponent();
    const int result = g_lpQelAdapter->StartJovService();
    const bool haveAddresses = jov_PrepareService();
    jov_InitService();
    if (haveAddresses)
        jov_WithApplyMutex([] { jov_RunApplication(true); });
    if (!g_lpQelAdapter->WriteRIXPatternToReg())
        XAR_LOG(LOG_E, "WriteRIXPatternToReg() failed.");

    StartThreads();
    SetEvent(g_hEngineReadyEvent.Get());
    if (result == 0 || result == START_RESULT_TOLERATED)
        UpdateJOVStatus(STATUS_VALUE, STATUS_STARTED);
    return result;
}

int jov_StopService()
{
    const std::lock_guard lock(g_serviceLock);
    XAR_LOG(LOG_FATAL, "[JOV]jovStopService() ==> Start stopping service.");
    UpdateJOVStatus(STATUS_VALUE, STATUS_STOPPED);
    jov_EndServiceThreads();
    const int result = g_lpQelAdapter->StopJovService();

    // Left by the thread when the exit came, or told by the engine while it was being stopped.
    jov_ForgetHandedOverWork();
    return result;
}

void jov_DismissNicChangeThread()
{
    if (!g_nicChangeThread.IsStarted())
        return;
    g_bNicThreadDismissed = true;
    SetEvent(g_hNicChangeEvent.Get());
    g_nicChangeThread.Join(NIC_THREAD_WAIT_MS);
}

void jov_EndServiceThreads()
{
    if (g_hExitEvent)
        SetEvent(g_hExitEvent.Get());
    if (!g_nicChangeThread.Join(NIC_THREAD_WAIT_MS))
    {
        XAR_LOG(LOG_FATAL,
                "jovStopService() wait for Nic change callback thread termination is time out, force terminate it.");
        g_nicChangeThread.Terminate();
    }
    CXarJovOpp::JoinStopQuarantineThread();
}

void jov_CleanUp()
{
    XAR_LOG(LOG_DEBUG, "jov_CleanUp()");
    for (UniqueHandle* handle : {&g_hNicChangeEvent, &g_hExitEvent, &g_hEngineReadyEvent, &g_hApplyMutex})
        handle->Reset();
}
