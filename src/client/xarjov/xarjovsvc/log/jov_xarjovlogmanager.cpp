// The manager's life, its settings, and which records it takes in and keeps.
#include "log/jov_xarjovlogmanager.h"

#include "base/jov_settings.h"
#include "common/boundary.h"
#include "common/file_system.h"
#include "log/jov_logfiles.h"
#include "log/jov_logmigration.h"

constinit ModuleObject<CXarJovLogManager> g_lpJovLog;
constinit ModuleObject<CTimeZone> g_lpTimeZone;

namespace
{

void ReadUnlessZero(const RegistryKey& key, const char* name, std::atomic<uint32_t>& setting)
{
    if (const DWORD value = key.ReadDwordOr(name, 0))
        setting = value;
}

// An earlier version kept in these the end of a window that awaited its result, and began the next window there: a
// window never answered was then never sent. After a load such a window goes again, from the last success.
void ForgetUnansweredWindows()
{
    RegistryKey key;
    jov_OpenClientKey(KEY_SET_VALUE, key, JOV_KEY_JOV);
    for (const char* name : {"PendingCollectionTime", "PendingNVCollectionTime"})
        key.DeleteValue(name);
}

} // namespace

CXarJovLogManager::CXarJovLogManager()
{
    constexpr char FUNCTION[] = "CXarJovLogManager::CXarJovLogManager";

    XAR_LOG(LOG_D, "%s - CXarJovLogManager()>>", FUNCTION);
    jov_GetJovRegValue("OneDayMaxLogCount", m_dwOneDayMaxLogCount);

    // The host can ask for an upload before the start. On the defaults that would send old records
    // again and delete files that are to be kept.
    ReadSettings();
    ForgetUnansweredWindows();

    MigrateLogFile();
    CountTodaysRecords();
    TakeBackUnstoredRecords();
    XAR_LOG(LOG_D, "%s - CXarJovLogManager()<<", FUNCTION);
}

CXarJovLogManager::~CXarJovLogManager()
{
    GuardBoundary("CXarJovLogManager::~CXarJovLogManager", false, [this] {
        const bool bEnded = StopThread();
        if (!bEnded)
            XAR_LOG(LOG_FATAL, "CXarJovLogManager::~CXarJovLogManager() LogManagerThread hasn't terminated.");

        std::unique_lock lock(m_lock);
        if (!m_counters.IsSaved())
        {
            RegistryKey key;
            jov_OpenClientKey(KEY_READ | KEY_WRITE, key, JOV_KEY_JOV);
            m_counters.Restore(key, true);
            m_counters.Save(key);
        }

        // What hung the thread, or a lock that it died with in another library, would hang an alert too.
        Flush(bEnded);
        SaveUnstoredRecords();
        lock.unlock();
        if (bEnded)
            SendAlerts();
        return true;
    });
}

void CXarJovLogManager::ReadSettings()
{
    RegistryKey key;
    jov_OpenClientKey(KEY_READ, key, JOV_KEY_JOV);
    ReadUnlessZero(key, "ReportInterval", m_dwReportInterval);
    ReadUnlessZero(key, JOV_VALUE_LOG_KEEP_DAY, m_dwLogKeepDay);
    ReadUnlessZero(key, "ActiveLogReportFrequency", m_dwActiveLogReportFrequency);
    if (const DWORD enable = key.ReadDwordOr("EnableActiveReport", 0))
        m_bEnableActiveReport = enable == 1;

    // An upload that is under way, or begins meanwhile, moves its time ahead of the stored one and must find it so.
    // The lock is not taken, since a start would then wait for a flush and all its alerts.
    for (Upload* upload : {&m_firewallUpload, &m_netVirusUpload})
    {
        uint32_t known = upload->collectionTime;
        if (!upload->bBusy)
            upload->collectionTime.compare_exchange_strong(known, key.ReadDwordOr(upload->collectionTimeValue, known));
    }
}

void CXarJovLogManager::CountTodaysRecords()
{
    m_today = LocalDateOf(LogTimeNow());
    const std::string path = DailyFilePath(m_today);
    CXarJovLogFile file;
    if (m_today == NO_LOG_DATE)
    {
        XAR_LOG(LOG_WARNING, "CXarJovLogManager::CXarJovLogManager() fail to get local time.");
    }
    else if (!PathExists(path))
    {
        XAR_LOG(LOG_WARNING, "CXarJovLogManager::CXarJovLogManager() today's log is empty.");
    }
    else if (!file.OpenForReading(path))
    {
        XAR_LOG(LOG_FATAL, "CXarJovLogManager::CXarJovLogManager() fail to open today's log file [%s], error = %d",
                path, GetLastError());
    }
    else
    {
        const uint64_t size = file.GetSize().value_or(0);
        m_dwTodayTotalCount = static_cast<uint32_t>(size / sizeof(SXAR_JOV_LOG_ITEM));
        XAR_LOG(LOG_DEBUG, "CXarJovLogManager::CXarJovLogManager() get today's log file size = %I64d, count = %d", size,
                m_dwTodayTotalCount);
    }
}

int CXarJovLogManager::AddJovLog(uint32_t kind, const SXAR_JOV_LOG_ITEM* record)
{
    const std::lock_guard lock(m_lock);

    // An upload may have overtaken the record on its way here. It then belongs to the next window.
    const uint32_t time = CatchUp(record->dwTime, m_extractedUntil);

    if (const LogDate date = LocalDateOf(time); date != m_today)
    {
        m_today = date;
        m_dwTodayTotalCount = 0;
        XAR_LOG(LOG_INFO, "CXarJovLogManager::AddJovLog() reset TodayTotalCount");
    }
    if (m_dwTodayTotalCount >= m_dwOneDayMaxLogCount)
    {
        XAR_LOG(LOG_FATAL, "CXarJovLogManager::AddJovLog(...) today's log count is over %d", m_dwOneDayMaxLogCount);
        return 0;
    }

    ++m_dwTodayTotalCount;
    m_queue.emplace_back(*record).sJovLogItem.dwTime = time;
    m_counters.Count(kind);
    return 0;
}

void CXarJovLogManager::SetLogKeepDay(uint32_t days)
{
    if (m_dwLogKeepDay.exchange(days) != days)
        DeleteLog(LogTimeNow());
}

uint32_t CXarJovLogManager::GetOldestKeptTime(uint32_t now) const
{
    return SecondsBefore(now, m_dwLogKeepDay * SECONDS_PER_DAY);
}

void CXarJovLogManager::DeleteLog(uint32_t now) const
{
    XAR_LOG(LOG_DEBUG, "CXarJovLogManager::DeleteLog(%d) enter...", now);
    const auto files = ListDailyFiles();
    if (!files)
    {
        XAR_LOG(LOG_FATAL, "CXarJovLogManager::DeleteLog(...) fail to find file, error = %d", GetLastError());
        return;
    }

    const LogDate oldestKept = LocalDateOf(GetOldestKeptTime(now));
    for (const JovDailyFile& file : *files)
    {
        if (file.date >= oldestKept)
            break;
        const BOOL bDeleted = DeleteFileA(file.path.c_str());
        XAR_LOG(LOG_DEBUG, "CXarJovLogManager::DeleteLog(...) delete file: %s, bRet = %d", file.path, bDeleted);
    }
    XAR_LOG(LOG_DEBUG, "CXarJovLogManager::DeleteLog() leave...");
}
