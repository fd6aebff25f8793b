#include "core/jov_changes.h"

#include "core/jov_application.h"
#include "core/jov_callbackgate.h"
#include "engine/jov_enginecallbacks.h"
#include "engine/jov_xarjovrixadapter.h"
#include "network/jov_localaddresses.h"
#include "network/jov_serveraddresses.h"

namespace
{

void ReadAdaptersAndApply(JovNicInfoReason reason)
{
    g_lpQelAdapter->SetNicInfo(reason, true);
    jov_GetLocalIpList();
    jov_SignalApplyProfile();
}

void ApplyForChangedAdapters()
{
    const std::lock_guard lock(g_changeLock);
    XAR_LOG(LOG_DEBUG, "CbNicChange() enter...");
    XAR_LOG(LOG_DEBUG, "CbNicChange() g_nNumOfNic=%d", g_nNumOfNic.load());
    if (jov_GetLocalIpList() == 0)
    {
        XAR_LOG(LOG_DEBUG, "CbNicChange() jov_GetLocalIpList() ok");
        jov_GetServerIP();

        // Each step can take seconds, and a stop is waiting for this thread.
        if (!jov_IsStopping())
            g_lpQelAdapter->SetNicInfo(JOV_NIC_CHANGED, false);
        if (!jov_IsStopping())
            jov_GetLocalIpList();
        if (!jov_IsStopping())
            jov_SignalApplyProfile();
    }
    XAR_LOG(LOG_DEBUG, "CbNicChange() leave...");
}

int HandleNicChange()
{
    ApplyForChangedAdapters();
    if (g_hJovIPC)
    {
        for (const IpcCommand& notice : {IPC_CMD_NIC_CHANGED_12, IPC_CMD_NIC_CHANGED_13, IPC_CMD_NIC_CHANGED_14})
            jov_SendIpc(notice);
    }
    return 0;
}

} // namespace

void jov_NicChangeCallbackThread(const std::atomic<bool>& dismissed)
{
    XAR_LOG(LOG_DEBUG, "jov_NicChangeCallbackThread() enter...");
    const HANDLE events[] = {g_hExitEvent.Get(), g_hNicChangeEvent.Get()};
    constexpr DWORD nicChanged = WAIT_OBJECT_0 + 1;

    // Guarded one by one: a change that fails must not end the handling of later ones.
    while (WaitForMultipleObjects(std::size(events), events, FALSE, INFINITE) == nicChanged && !dismissed)
        GuardBoundary("CbNicChange", 0, HandleNicChange);
    XAR_LOG(LOG_DEBUG, "jov_NicChangeCallbackThread() leave...");
}

int CbNicChange()
{
    return jov_RunEngineCallback(__func__, [] {
        XAR_LOG(LOG_DEBUG, "CbNicChange callback enter.");
        if (g_hNicChangeEvent)
            SetEvent(g_hNicChangeEvent.Get());
        XAR_LOG(LOG_DEBUG, "CbNicChange callback leave.");
        return 0;
    });
}

int CbLocChange()
{
    return jov_RunEngineCallback(__func__, [] {
        const std::lock_guard lock(g_changeLock);
        XAR_LOG(LOG_I, "[QEL][JOV]CXarJovQelAdapter::CbLocChange!");
        ReadAdaptersAndApply(JOV_NIC_LOCATION_CHANGED);
        return 0;
    });
}

void CbIpChange()
{
    const std::lock_guard lock(g_changeLock);
    XAR_LOG(LOG_DEBUG, "CbIpChange() enter...");
    ReadAdaptersAndApply(JOV_NIC_CHANGED);
    XAR_LOG(LOG_DEBUG, "CbIpChange() leave...");
}
