// From the queue to the daily files, the text log and the alerts.
#include "base/jov_settings.h"
#include "common/checked_format.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "log/jov_logalerts.h"
#include "log/jov_logfiles.h"
#include "log/jov_textlog.h"
#include "log/jov_xarjovlogmanager.h"

#include <algorithm>
#include <atomic>

namespace
{

constexpr char FUNCTION[] = "CXarJovLogManager::FlushLog";
constexpr char TAKE[] = "CXarJovLogManager::TakeBackUnstoredRecords";

// Whole records, which wait there from one load to the next.
std::string UnstoredFilePath()
{
    return LogFilePath("XarJovUnstoredLog.dat");
}

// Records that a load has taken back, or that an unload could not add to the file above. Each load takes them back.
constexpr char TAKEN_FILE_PREFIX[] = "XarJovTakenLog_";

// Records that are stored already, on their way out.
constexpr char STORED_FILE_PREFIX[] = "XarJovStoredLog_";

constexpr char RECORDS_FILE_MASK[] = "*.dat";

std::string NewFilePath(const char* prefix)
{
    static std::atomic<uint32_t> s_files = 0;
    return LogFilePath(FormatText("%s%u_%u_%u.dat", prefix, GetCurrentProcessId(), GetTickCount(), ++s_files));
}

std::string NewTakenFilePath()
{
    return NewFilePath(TAKEN_FILE_PREFIX);
}

std::vector<std::string> ListFilesOf(const char* prefix)
{
    return ListFilesByLongName(LogFilePath(""), prefix + std::string(RECORDS_FILE_MASK))
        .value_or(std::vector<std::string>());
}

// The next unload keeps its records under the old name, and must not add them to a file that goes once these are
// stored; nor could it write there while a program that lets the file be deleted still holds it.
std::optional<std::string> MoveOutOfTheWay(const std::string& path)
{
    std::string away = NewTakenFilePath();
    return MoveFileExA(path.c_str(), away.c_str(), 0) ? std::optional(std::move(away)) : std::nullopt;
}

void WriteTextLine(const SXAR_JOV_LOG_ITEM& record)
{
    const std::optional<tm> localTime = LocalTimeOf(record.dwTime);
    if (!localTime || !FlushBromLog(record, *localTime))
        XAR_LOG(LOG_F, "%s - fail to write log into Brom firewall log = %d", FUNCTION, GetLastError());
}

} // namespace

void CXarJovLogManager::FlushLog()
{
    Flush(true);
    SendAlerts();
}

// Makes the alerts but leaves them to SendAlerts, which the caller runs once it has let go of the lock.
void CXarJovLogManager::Flush(bool bMakeAlerts)
{
    const std::lock_guard lock(m_lock);
    XAR_LOG(LOG_D, "%s - enter...", FUNCTION);
    if (!m_queue.empty())
    {
        StoreRecords();
        ReopenWindowsForTakenBackRecords();
        PublishRecords(bMakeAlerts);
        KeepUnstoredRecords();
    }
    if (std::ranges::none_of(m_queue, &SXAR_JOV_LOG_SET::bTakenBack))
        DeleteTakenFiles();
    XAR_LOG(LOG_D, "%s - finished flush log, lpsLogSetPtr = 0x%x", FUNCTION, 0);
    XAR_LOG(LOG_D, "%s - leave...", FUNCTION);
}

void CXarJovLogManager::StoreRecords()
{
    const auto dateOf = [](const SXAR_JOV_LOG_SET& entry) { return LocalDateOf(entry.sJovLogItem.dwTime); };
    for (auto first = m_queue.begin(); first != m_queue.end();)
    {
        if (first->bStored)
        {
            ++first;
            continue;
        }
        const LogDate date = dateOf(*first);
        const auto last = std::find_if(first, m_queue.end(), [&](const SXAR_JOV_LOG_SET& entry) {
            return entry.bStored || dateOf(entry) != date;
        });
        StoreRecordsOfDay(date, first, last);
        first = last;
    }
}

void CXarJovLogManager::StoreRecordsOfDay(LogDate date, LogQueue::iterator first, LogQueue::iterator last)
{
    CXarJovDailyFileWriter file;
    if (date == NO_LOG_DATE || !file.Open(date))
    {
        XAR_LOG(LOG_F, "%s - fail to open file,error = %d", FUNCTION, GetLastError());
        return;
    }

    std::vector<SXAR_JOV_LOG_ITEM> batch;
    while (first != last)
    {
        batch.resize(std::min<size_t>(last - first, RECORDS_PER_TRANSFER));
        const auto batchEnd = first + batch.size();
        std::ranges::transform(first, batchEnd, batch.begin(), &SXAR_JOV_LOG_SET::sJovLogItem);
        if (!file.Append(batch))
        {
            XAR_LOG(LOG_F, "%s - fail to write file,error = %d", FUNCTION, GetLastError());
            return;
        }
        for (; first != batchEnd; ++first)
            first->bStored = true;
    }
}

// Only once they are stored: one that waits again in the next load's file would move the windows at every load.
void CXarJovLogManager::ReopenWindowsForTakenBackRecords()
{
    std::vector<SXAR_JOV_LOG_ITEM> records;
    for (const SXAR_JOV_LOG_SET& entry : m_queue)
    {
        if (entry.bTakenBack && entry.bStored)
            records.push_back(entry.sJovLogItem);
    }
    if (!records.empty())
        ReopenWindowsFor(records);
}

void CXarJovLogManager::PublishRecords(bool bMakeAlerts)
{
    RegistryKey key;
    jov_OpenClientKey(KEY_READ, key, JOV_KEY_JOV);
    std::optional<CXarJovAlertMaker> alerts;
    if (bMakeAlerts)
        alerts.emplace(m_bEnableAlert);

    for (SXAR_JOV_LOG_SET& entry : m_queue)
    {
        if (std::exchange(entry.bPublished, true))
            continue;
        if (key.ReadDwordOr("EnableXarJovLog", 0) == 1)
            WriteTextLine(entry.sJovLogItem);
        if (alerts)
        {
            if (const std::optional<SXAR_JOV_ALERT> alert = alerts->MakeIfDue(entry.sJovLogItem))
                m_alerts.push_back(*alert);
        }
    }
}

void CXarJovLogManager::KeepUnstoredRecords()
{
    std::erase_if(m_queue, [](const SXAR_JOV_LOG_SET& entry) { return entry.bStored; });
    if (m_queue.size() > m_dwOneDayMaxLogCount)
    {
        XAR_LOG(LOG_F, "%s - drop %d unwritten records", FUNCTION, m_queue.size() - m_dwOneDayMaxLogCount);
        m_queue.resize(m_dwOneDayMaxLogCount);
    }
}

// The monitor may take long to take an alert, and the engine's callbacks wait for m_lock. One thread sends at a
// time, so that the alerts go in the order of their records.
void CXarJovLogManager::SendAlerts()
{
    const std::lock_guard sending(m_alertLock);
    for (;;)
    {
        std::unique_lock lock(m_lock);
        if (m_alerts.empty())
            return;
        const SXAR_JOV_ALERT alert = m_alerts.front();
        m_alerts.pop_front();
        lock.unlock();
        jov_SendAlert(alert);
    }
}

// What no daily file took at the end, such as the records of a day whose file is still of the older form, is
// kept until a load can store it. Called after the last flush. A file that the load had to leave keeps its records
// too, so these are added to it; when that file cannot be written either, they go to a file of their own.
void CXarJovLogManager::SaveUnstoredRecords()
{
    constexpr char SAVE[] = "CXarJovLogManager::SaveUnstoredRecords";

    if (m_queue.empty())
        return;

    std::vector<SXAR_JOV_LOG_ITEM> records(m_queue.size());
    std::ranges::transform(m_queue, records.begin(), &SXAR_JOV_LOG_SET::sJovLogItem);
    for (const auto& pathOf : {UnstoredFilePath, NewTakenFilePath})
    {
        const std::string path = pathOf();
        CXarJovDailyFileWriter file;
        if (file.Open(path) && file.Append(records))
        {
            XAR_LOG(LOG_I, "%s - keep %d unwritten records in %s", SAVE, records.size(), path);
            DeleteTakenFiles();
            return;
        }
        XAR_LOG(LOG_F, "%s - fail to keep %d unwritten records in %s, error = %d", SAVE, records.size(), path,
                GetLastError());
    }
}

// They have been published already, and counted toward their day. The taken files come first, then the file that
// the last unload kept.
void CXarJovLogManager::TakeBackUnstoredRecords()
{
    for (const std::string& name : ListFilesOf(STORED_FILE_PREFIX))
        DeleteFileA(LogFilePath(name).c_str());
    for (const std::string& name : ListFilesOf(TAKEN_FILE_PREFIX))
        TakeBackRecordsOf(LogFilePath(name), false);
    TakeBackRecordsOf(UnstoredFilePath(), true);
}

// Records taken from a file that then stays would come again at the next load, so they are taken only once the file
// is sure to go, and otherwise wait in it.
void CXarJovLogManager::TakeBackRecordsOf(const std::string& path, bool bMoveAway)
{
    // While this handle is open nobody else can open the file without letting it be deleted.
    CXarJovLogFile file;
    if (!file.OpenForReadingAndDeleting(path))
    {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            XAR_LOG(LOG_F, "%s - leave the unwritten records in %s, which cannot be deleted, error = %d", TAKE, path,
                    error);
        return;
    }

    std::vector<SXAR_JOV_LOG_ITEM> records(file.GetSize().value_or(0) / sizeof(SXAR_JOV_LOG_ITEM));
    const std::optional<size_t> bytes = file.Read(std::as_writable_bytes(std::span(records)));
    const std::optional<std::string> takenPath = !bytes ? std::nullopt : bMoveAway ? MoveOutOfTheWay(path) : path;
    if (!takenPath)
    {
        XAR_LOG(LOG_F, "%s - leave the unwritten records in %s, error = %d", TAKE, path, GetLastError());
        return;
    }
    records.resize(*bytes / sizeof(SXAR_JOV_LOG_ITEM));

    for (const SXAR_JOV_LOG_ITEM& record : records)
    {
        m_queue.push_back({.sJovLogItem = record, .bPublished = true, .bTakenBack = true});
        if (LocalDateOf(record.dwTime) == m_today)
            ++m_dwTodayTotalCount;
    }
    m_takenFiles.push_back({*takenPath, std::move(file)});
    XAR_LOG(LOG_I, "%s - take back %d unwritten records from %s", TAKE, records.size(), path);
}

// Once each of their records is in a daily file or kept again. A load that follows a kill before this point takes
// them back again, and stores some records twice, but loses none. A program that lets a file be deleted keeps it
// until it lets go, so it leaves the name that loads read first.
void CXarJovLogManager::DeleteTakenFiles()
{
    for (const TakenFile& taken : m_takenFiles)
    {
        const std::string stored = NewFilePath(STORED_FILE_PREFIX);
        const std::string& path = MoveFileExA(taken.path.c_str(), stored.c_str(), 0) ? stored : taken.path;
        if (!DeleteFileA(path.c_str()))
            XAR_LOG(LOG_F, "%s - fail to delete %s, error = %d", TAKE, path, GetLastError());
    }
    m_takenFiles.clear();
}
