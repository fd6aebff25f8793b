// Reports of the event counters to the client's listener.
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "log/jov_xarjovlogmanager.h"

namespace
{

constexpr char LAST_REPORT_TIME[] = "LastReportTime";
constexpr JovEventCounts NO_EVENTS{};
constexpr int64_t MS_PER_SECOND = 1000;

} // namespace

// The milliseconds to the next report; 0 when that is overdue or there has been none.
uint32_t CXarJovLogManager::GetLastReportStatus()
{
    RegistryKey key;
    jov_OpenClientKey(KEY_READ | KEY_WRITE, key, JOV_KEY_JOV);
    // Without the key nothing stored is taken over, and the answer is the same 0 as for an overdue
    // report.
    const uint32_t timeToNext = key ? ResumeCounting(key, LogTimeNow()) : 0;

    const std::lock_guard lock(m_lock);
    const auto [time, period, total] = m_counters.Report(0);
    XAR_LOG(LOG_DEBUG,
            "CXarJovLogManager::GetLastReportStatus() Period count = (%d, %d, %d) , Total count = (%d, %d, %d), "
            "next report time = %d",
            period.filter, period.ids, period.netVirus, total.filter, total.ids, total.netVirus, timeToNext);
    return timeToNext;
}

uint32_t CXarJovLogManager::ResumeCounting(const RegistryKey& key, uint32_t now)
{
    const DWORD lastReportTime = key.ReadDwordOr(LAST_REPORT_TIME, 0);
    // With no earlier report to measure from, the present time becomes the starting point, and the
    // stored counters are not read.
    if (lastReportTime == 0)
    {
        key.WriteDword(LAST_REPORT_TIME, now);
        return 0;
    }

    m_dwLastReportTime = lastReportTime;
    // Times are in seconds and the interval in milliseconds; 64 bits keep the difference signed.
    // With a last report at 5000, now at 5600 and an interval of 3600000, this gives -600000 +
    // 3600000 = 3000000. A clock set back behind the last report counts as overdue, so the time
    // returned never exceeds the interval.
    const int64_t timeToNext = (int64_t{lastReportTime} - now) * MS_PER_SECOND + m_dwReportInterval;
    const bool bOverdue = timeToNext <= 0 || now < lastReportTime;

    std::unique_lock lock(m_lock);
    const JovEventCounts storedTotals = m_counters.Restore(key, !bOverdue);
    lock.unlock();

    if (bOverdue && storedTotals != NO_EVENTS)
    {
        // The catch-up report carries the stored totals with an empty period.
        jov_SendIpc(IPC_CMD_FWL_SEND_LOG_COUNT, BytesOf(SXAR_JOV_LOG_COUNT{now, NO_EVENTS, storedTotals}));
        key.WriteDword(LAST_REPORT_TIME, now);
        XAR_LOG(LOG_DEBUG,
                "CXarJovLogManager::GetLastReportStatus() send IPC_CMD_FWL_SEND_LOG_COUNT to YxListen, dwRet = %d", 0);
    }
    return bOverdue ? 0 : static_cast<uint32_t>(timeToNext);
}

void CXarJovLogManager::SendHourlyCounts(uint32_t now)
{
    XAR_LOG(LOG_DEBUG, "[JOV][jov_LogManagerThread]Prepare to send hourly count report");

    // Sent outside the lock, so that a slow listener does not hold up the engine's threads.
    std::unique_lock lock(m_lock);
    // Copying the counts and ending the period under one hold of the lock keeps an event from
    // slipping in between, where no period would report it.
    const SXAR_JOV_LOG_COUNT report = m_counters.Report(now);
    m_counters.EndPeriod();
    lock.unlock();

    // One all-zero report follows a non-zero one, and further ones are held back: totals of 3, 0,
    // 0 give two messages. The report time advances even so.
    const bool bAllZero = report.period == NO_EVENTS && report.total == NO_EVENTS;
    if (!bAllZero || !m_bLastReportAllZero)
        jov_SendIpc(IPC_CMD_FWL_SEND_LOG_COUNT, BytesOf(report));
    m_bLastReportAllZero = bAllZero;
    SetLastReportTime(now);
}

void CXarJovLogManager::SetLastReportTime(uint32_t time)
{
    m_dwLastReportTime = time;
    jov_SetJovRegValue(LAST_REPORT_TIME, time);
}

void CXarJovLogManager::SaveCounters()
{
    RegistryKey key;
    jov_OpenClientKey(KEY_WRITE, key, JOV_KEY_JOV);
    const std::lock_guard lock(m_lock);
    m_counters.Save(key);
}

void CXarJovLogManager::ResetTotalCount(uint32_t filter, uint32_t ids, uint32_t netVirus)
{
    const std::lock_guard lock(m_lock);
    m_counters.Acknowledge({filter, ids, netVirus});
    const JovEventCounts total = m_counters.Report(0).total;
    XAR_LOG(LOG_DEBUG, "CXarJovLogManager::ResetTotalCount(...) Total count = (%d, %d, %d)", total.filter, total.ids,
            total.netVirus);
}

SXAR_JOV_LOG_COUNT CXarJovLogManager::MakeLogCountData(uint32_t time)
{
    std::unique_lock lock(m_lock);
    XAR_LOG(LOG_DEBUG, "MakeLogCountData >>>");
    // Flush locks m_lock again on this thread, so the mutex has to be recursive. It runs before
    // DeleteLog, to get queued records into their daily files first.
    Flush(true);
    const SXAR_JOV_LOG_COUNT report = m_counters.Report(time);
    DeleteLog(time);
    XAR_LOG(LOG_DEBUG, "MakeLogCountData <<<");
    // SendAlerts takes m_alertLock before m_lock; calling it with m_lock held would reverse that
    // order and could deadlock.
    lock.unlock();
    SendAlerts();
    return report;
}
