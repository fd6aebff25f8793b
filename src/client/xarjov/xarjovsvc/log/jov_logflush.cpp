// From the queue to the daily files, the text log and the alerts.
#include "base/jov_settings.h"
#include "common/checked_format.h"
#include "common/debug_log.h"
#include "log/jov_logalerts.h"
#include "log/jov_logfiles.h"
#include "log/jov_textlog.h"
#include "log/jov_xarjovlogmanager.h"

#include <algorithm>
#include <atomic>

namespace
{

constexpr char FUNCTION[] = "CXarJovLogManager::FlushLog";

// Whole records, which wait there from one load to the next.
std::string UnstoredFilePath()
{
    return LogFilePath("XarJovUnstoredLog.dat");
}

// A program that holds the file and lets it be deleted keeps it until it lets go. Under its own name it would take
// the records of the next unload down with it, so it leaves that name for one that nobody reads. False, with the
// file where it was, when that cannot be done.
bool MoveOutOfTheWay(const std::string& path)
{
    static std::atomic<uint32_t> s_taken = 0;
    const std::string away =
        LogFilePath(FormatText("XarJovTakenLog_%u_%u_%u.dat", GetCurrentProcessId(), GetTickCount(), ++s_taken));
    if (!MoveFileExA(path.c_str(), away.c_str(), 0))
        return false;
    if (DeleteFileA(away.c_str()))
        return true;

    const DWORD error = GetLastError();
    if (MoveFileExA(away.c_str(), path.c_str(), 0))
    {
        SetLastError(error);
        return false;
    }
    XAR_LOG(LOG_F, "CXarJovLogManager::TakeBackUnstoredRecords - fail to delete %s, error = %d", away, error);
    return true;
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
}

void CXarJovLogManager::Flush(bool bSendAlerts)
{
    const std::lock_guard lock(m_lock);
    XAR_LOG(LOG_D, "%s - enter...", FUNCTION);
    if (!m_queue.empty())
    {
        // The files come first: an alert can block for long.
        StoreRecords();
        PublishRecords(bSendAlerts);
        KeepUnstoredRecords();
    }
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

void CXarJovLogManager::PublishRecords(bool bSendAlerts)
{
    RegistryKey key;
    jov_OpenClientKey(KEY_READ, key, JOV_KEY_JOV);
    std::optional<CXarJovAlertSender> alerts;
    if (bSendAlerts)
        alerts.emplace(m_bEnableAlert);

    for (SXAR_JOV_LOG_SET& entry : m_queue)
    {
        if (std::exchange(entry.bPublished, true))
            continue;
        if (key.ReadDwordOr("EnableXarJovLog", 0) == 1)
            WriteTextLine(entry.sJovLogItem);
        if (alerts)
            alerts->SendIfDue(entry.sJovLogItem);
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

// What no daily file took at the end, such as the records of a day whose file is still of the older form, is
// kept until a load can store it. Called after the last flush. A file that the load had to leave keeps its records
// too, so these are added to it.
void CXarJovLogManager::SaveUnstoredRecords() const
{
    constexpr char SAVE[] = "CXarJovLogManager::SaveUnstoredRecords";

    if (m_queue.empty())
        return;

    const std::string path = UnstoredFilePath();
    std::vector<SXAR_JOV_LOG_ITEM> records(m_queue.size());
    std::ranges::transform(m_queue, records.begin(), &SXAR_JOV_LOG_SET::sJovLogItem);
    CXarJovDailyFileWriter file;
    if (file.Open(path) && file.Append(records))
    {
        XAR_LOG(LOG_I, "%s - keep %d unwritten records in %s", SAVE, records.size(), path);
        return;
    }
    XAR_LOG(LOG_F, "%s - fail to keep %d unwritten records in %s, error = %d", SAVE, records.size(), path,
            GetLastError());
}

// They have been published already, and counted toward their day. Records taken from a file that then stays would
// come again at the next load, so they are taken only once the file is on its way out, and otherwise wait in it.
void CXarJovLogManager::TakeBackUnstoredRecords()
{
    constexpr char TAKE[] = "CXarJovLogManager::TakeBackUnstoredRecords";

    // While this handle is open nobody else can open the file without letting it be deleted.
    const std::string path = UnstoredFilePath();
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
    if (!bytes || !MoveOutOfTheWay(path))
    {
        XAR_LOG(LOG_F, "%s - leave the unwritten records in %s, error = %d", TAKE, path, GetLastError());
        return;
    }
    records.resize(*bytes / sizeof(SXAR_JOV_LOG_ITEM));
    file.Close();

    for (const SXAR_JOV_LOG_ITEM& record : records)
    {
        m_queue.push_back({.sJovLogItem = record, .bPublished = true});
        if (LocalDateOf(record.dwTime) == m_today)
            ++m_dwTodayTotalCount;
    }
    XAR_LOG(LOG_I, "%s - take back %d unwritten records from %s", TAKE, records.size(), path);
    ReopenWindowsFor(records);
}
