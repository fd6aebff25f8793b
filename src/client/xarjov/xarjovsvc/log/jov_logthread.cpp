// The log manager's thread, and what it does each minute.
#include "common/boundary.h"
#include "common/seam.h"
#include "log/jov_xarjovlogmanager.h"

namespace
{

constexpr char FUNCTION[] = "jov_LogManagerThread";

constexpr DWORD WAKE_INTERVAL_MS = 60000;
constexpr uint32_t ACTIVE_REPORT_WINDOW = 7 * SECONDS_PER_DAY;
constexpr DWORD THREAD_END_WAIT_MS = 3000;

HANDLE FindExitEvent()
{
    if (!g_hExitEvent)
        XAR_LOG(LOG_E, "[JOV][jov_LogManagerThread] Error: g_hExitEvent is NULL");
    return g_hExitEvent.Get();
}

} // namespace

void CXarJovLogManager::StartLogManager()
{
    ReadSettings();

    // A stop does not wait for the thread. One that is still there, perhaps busy with an upload, just goes on.
    const std::lock_guard lock(m_dutyLock);
    const bool bGone = m_thread.Join(m_bOnDuty ? 0 : THREAD_END_WAIT_MS);
    if (m_bOnDuty && !bGone)
        return;

    m_bOnDuty = m_thread.Start(FUNCTION, [this] { jov_LogManagerThread(); });
    if (!m_bOnDuty)
    {
        XAR_LOG(LOG_FATAL, "CXarJovLogManager::StartLogManager() fail to create log manager thread, error = %d",
                GetLastError());
    }
}

// False when the thread had to be terminated.
bool CXarJovLogManager::StopThread()
{
    SetEvent(m_stopEvent.Get());
    if (m_thread.Join(THREAD_END_WAIT_MS))
        return true;
    m_thread.Terminate();
    return false;
}

void CXarJovLogManager::jov_LogManagerThread()
{
    do
        WorkUntilStopped();
    while (StayOnDuty());
}

// A start resets the exit event before it looks for the thread: either this sees the start, or the start sees
// that it needs a new thread.
bool CXarJovLogManager::StayOnDuty()
{
    const std::lock_guard lock(m_dutyLock);
    const HANDLE events[] = {g_hExitEvent.Get(), m_stopEvent.Get()};
    m_bOnDuty = events[0] && WaitForMultipleObjects(std::size(events), events, FALSE, 0) == WAIT_TIMEOUT;
    return m_bOnDuty;
}

void CXarJovLogManager::WorkUntilStopped()
{
    XAR_LOG(LOG_DEBUG, "jov_LogManagerThread(...) enter...");
    m_bLastReportAllZero = false;
    GetLastReportStatus();
    m_lastCleanUpDate = NO_LOG_DATE;
    DeleteLogOnNewDay(LogTimeNow());

    const HANDLE events[] = {FindExitEvent(), m_stopEvent.Get()};
    while (events[0] &&
           g_seam.WaitForMultipleObjects(std::size(events), events, FALSE, WAKE_INTERVAL_MS) == WAIT_TIMEOUT)
    {
        // A minute without memory is not the end of the log.
        GuardBoundary(FUNCTION, false, [this] {
            DoMinuteWork();
            return true;
        });
    }

    SaveCounters();
    XAR_LOG(LOG_DEBUG, "jov_LogManagerThread(...) leave...");
}

void CXarJovLogManager::DoMinuteWork()
{
    FlushLog();
    const uint32_t now = LogTimeNow();
    XAR_LOG(LOG_DEBUG,
            "[JOV][jov_LogManagerThread]Check hourly count report status: dwCurrentTime = %d, dwLastReportTime = %d",
            now, GetLastReportTime());

    // An upload carries the counters too, so their report waits for it, and has its minute to itself.
    if (HasElapsed(GetLastReportTime(), now, SECONDS_PER_HOUR) && IsLastFWLogReportFinished() &&
        IsLastNVLogReportFinished())
    {
        SendHourlyCounts(now);
        DeleteLogOnNewDay(now);
        return;
    }

    ScheduleActiveReport(now);
    SendHourlyNetVirusLog(now);
    SendWaitingLogs(now);
}

void CXarJovLogManager::DeleteLogOnNewDay(uint32_t now)
{
    const LogDate today = LocalDateOf(now);
    if (std::exchange(m_lastCleanUpDate, today) != today)
        DeleteLog(now);
}

void CXarJovLogManager::ScheduleActiveReport(uint32_t now)
{
    if (!IsActiveReportEnabled() || !HasElapsed(GetLastCollectionTime(), now, GetActiveLogReportFrequency()))
    {
        XAR_LOG(LOG_DEBUG,
                "[JOV][jov_LogManagerThread]Don't need to send active log... EnableActiveReport=%s, "
                "dwCurrentTime=%d, dwLogDataReportTime=%d, dwActiveReportFrequency=%d",
                IsActiveReportEnabled() ? "TRUE" : "FALSE", now, GetLastCollectionTime(),
                GetActiveLogReportFrequency());
    }
    else if (IsLastFWLogReportFinished() || IsLastNVLogReportFinished())
    {
        XAR_LOG(LOG_D, "%s - [JOVLogTticket] NeedToSendJOVLogData", FUNCTION);
        NeedToSendJOVLogData(ACTIVE_REPORT_WINDOW);
    }
}

void CXarJovLogManager::SendHourlyNetVirusLog(uint32_t now)
{
    if (!HasElapsed(GetLastNVCollectionTime(), now, SECONDS_PER_HOUR))
        return;

    if (IsLastNVLogReportFinished())
    {
        ReportNetVirusLogData(now);
    }
    else
    {
        XAR_LOG(LOG_I, "[JOV][jov_LogManagerThread]Doesn't need to send nv log because last log reporting has not "
                       "finished yet.");
    }
    DeleteLogOnNewDay(now);
}

void CXarJovLogManager::SendWaitingLogs(uint32_t now)
{
    uint32_t maxDuration = 0;
    if (!IsWaitingToSendJOVLogData(&maxDuration))
        return;

    XAR_LOG(LOG_D, "%s - [JOVLogTticket] wait to send JOV log", FUNCTION);
    if (RequestToSendJOVLogData() != 0)
        return;

    XAR_LOG(LOG_D, "%s - [JOVLogTticket] server can accept JOVlog sending", FUNCTION);
    if (IsLastFWLogReportFinished())
        ReportLogData(maxDuration, now);
    if (IsLastNVLogReportFinished())
        ReportNetVirusLogData(now);
    FinishToSendJOVLogData();
}
