#include "core/jov_changes.h"

#include "core/jov_application.h"
#include "core/jov_callbackgate.h"
#include "engine/jov_enginecallbacks.h"
#include "engine/jov_xarjovrixadapter.h"
#include "network/jov_localaddresses.h"
#include "network/jov_serveraddresses.h"

namespace
{

// What the engine's callbacks leave to the adapter-change thread, so that the engine's thread waits neither for
// the change lock nor for an application under way.
enum JovHandedOver : uint32_t
{
    JOV_HANDED_OVER_LOCATION = 0x1,
    JOV_HANDED_OVER_APPLICATION = 0x2,
    JOV_HANDED_OVER_ADAPTERS = 0x4,
};

constinit std::atomic<uint32_t> g_handedOver = 0;

// Without the event the service has never started: there is no thread for the work, nor an apply mutex.
// A service that stops or has stopped takes nothing: the next start reads the adapters itself.
void HandOver(JovHandedOver work)
{
    if (!g_hNicChangeEvent || jov_IsStopping())
        return;
    g_handedOver |= work;
    SetEvent(g_hNicChangeEvent.Get());
}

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

int HandleLocationChange()
{
    const std::lock_guard lock(g_changeLock);
    XAR_LOG(LOG_I, "[QEL][JOV]CXarJovQelAdapter::CbLocChange!");
    ReadAdaptersAndApply(JOV_NIC_LOCATION_CHANGED);
    return 0;
}

// The adapter change comes last: its notices tell the client that all that came before has been dealt with.
void DoHandedOverWork()
{
    const uint32_t work = g_handedOver.exchange(0);
    if ((work & JOV_HANDED_OVER_LOCATION) && !jov_IsStopping())
        GuardBoundary("CbLocChange", 0, HandleLocationChange);
    if ((work & JOV_HANDED_OVER_APPLICATION) && !jov_IsStopping())
        GuardBoundary("HandleJovEvent", 0, jov_SignalApplyProfile);
    if (work & JOV_HANDED_OVER_ADAPTERS)
        GuardBoundary("CbNicChange", 0, HandleNicChange);
}

} // namespace

void jov_NicChangeCallbackThread(const std::atomic<bool>& dismissed)
{
    XAR_LOG(LOG_DEBUG, "jov_NicChangeCallbackThread() enter...");
    const HANDLE events[] = {g_hExitEvent.Get(), g_hNicChangeEvent.Get()};
    constexpr DWORD nicChanged = WAIT_OBJECT_0 + 1;

    // Guarded one by one: a change that fails must not end the handling of later ones.
    while (WaitForMultipleObjects(std::size(events), events, FALSE, INFINITE) == nicChanged && !dismissed)
        DoHandedOverWork();
    XAR_LOG(LOG_DEBUG, "jov_NicChangeCallbackThread() leave...");
}

void jov_ForgetHandedOverWork()
{
    g_handedOver = 0;
    if (g_hNicChangeEvent)
        ResetEvent(g_hNicChangeEvent.Get());
}

void jov_HandOverApplication()
{
    HandOver(JOV_HANDED_OVER_APPLICATION);
}

int CbNicChange()
{
    return jov_RunEngineCallback(__func__, [] {
        XAR_LOG(LOG_DEBUG, "CbNicChange callback enter.");
        HandOver(JOV_HANDED_OVER_ADAPTERS);
        XAR_LOG(LOG_DEBUG, "CbNicChange callback leave.");
        return 0;
    });
}

int CbLocChange()
{
    return jov_RunEngineCallback(__func__, [] {
        HandOver(JOV_HANDED_OVER_LOCATION);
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
