// Uploads that wait until the listener says that the server can take them.
#include "common/debug_log.h"
#include "log/jov_xarjovlogmanager.h"

#include <cstring>

// Overlapping requests merge into one waiting upload with the longest window: if 3600 is waiting,
// 604800 replaces it, and a later 86400 changes nothing.
void CXarJovLogManager::NeedToSendJOVLogData(uint32_t maxDuration)
{
    constexpr char FUNCTION[] = "CXarJovLogManager::NeedToSendJOVLogData";

    XAR_LOG(LOG_D, "%s - [JOVLogTicket] NeedToSendJOVLogData>>", FUNCTION);
    uint32_t largest = m_dwLargestLogDuration;
    // A failed exchange reloads `largest`, so the loop ends as soon as another thread has stored a
    // window at least as long.
    while (largest < maxDuration && !m_dwLargestLogDuration.compare_exchange_weak(largest, maxDuration))
    {
    }
    m_bNeedToUploadJOVLogData = true;

    // A successful exchange leaves the replaced value in `largest`, so this still tells whether
    // this call raised the window.
    if (largest < maxDuration)
    {
        XAR_LOG(LOG_D, "%s - [JOVLogTicket] update m_dwLargestLogDuration to (%d)", FUNCTION, maxDuration);
    }
    else
    {
        XAR_LOG(LOG_D, "%s - [JOVLogTicket] m_dwLargestLogDuration bigger than max duration (%d)(%d)", FUNCTION,
                largest, maxDuration);
    }
    XAR_LOG(LOG_D, "%s - [JOVLogTicket] NeedToSendJOVLogData<<", FUNCTION);
}

bool CXarJovLogManager::IsWaitingToSendJOVLogData(uint32_t* maxDuration) const
{
    // Read in the opposite order of their writing, so that a waiting upload is never seen without its window.
    const bool bWaiting = m_bNeedToUploadJOVLogData;
    *maxDuration = m_dwLargestLogDuration;
    XAR_LOG(LOG_D, "%s - [JOVLogTicket] IsWaitingToSendJOVLogData(), m_bNeedToUploadJOVLogData:[%d]",
            "CXarJovLogManager::IsWaitingToSendJOVLogData", bWaiting);
    return bWaiting;
}

// The time to wait. A listener that gives none does not hold the upload back.
uint32_t CXarJovLogManager::RequestToSendJOVLogData()
{
    constexpr char FUNCTION[] = "CXarJovLogManager::RequestToSendJOVLogData";

    XAR_LOG(LOG_D, "%s - >>", FUNCTION);
    uint32_t waitTime = 0;
    const IpcResult result = jov_SendIpc(IPC_CMD_FWL_REQUEST_LOG_TICKET);
    if (!result)
    {
        XAR_LOG(LOG_E, "%s - [LogTicket]IPC error. set waiting time to 0. err=%d", FUNCTION, result.error);
    }
    else if (result.reply.size() < sizeof waitTime)
    {
        XAR_LOG(LOG_E, "%s - [LogTicket]get waittime error. set waiting time to 0", FUNCTION);
    }
    else
    {
        // Only the first four bytes count; a longer reply is accepted. SendWaitingLogs does not
        // sleep for this time: any value but 0 makes it leave the request waiting and ask again on
        // a later pass.
        memcpy(&waitTime, result.reply.data(), sizeof waitTime);
        XAR_LOG(LOG_D, "%s - [LogTicket]JOV log waittime(%d)", FUNCTION, waitTime);
    }
    XAR_LOG(LOG_D, "%s - <<", FUNCTION);
    return waitTime;
}

// SendWaitingLogs calls this after its upload attempts whatever their outcome, so a failed or
// skipped one does not keep the request waiting. With the window back at 0, the next request sets
// its own length rather than inheriting a longer one.
void CXarJovLogManager::FinishToSendJOVLogData()
{
    constexpr char FUNCTION[] = "CXarJovLogManager::FinishToSendJOVLogData";

    XAR_LOG(LOG_D, "%s - [JOVLogTicket] FinishToSendJOVLogData>>", FUNCTION);
    m_dwLargestLogDuration = 0;
    m_bNeedToUploadJOVLogData = false;
    XAR_LOG(LOG_D, "%s - [JOVLogTicket] FinishToSendJOVLogData<<", FUNCTION);
}
