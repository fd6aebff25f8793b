#include "log/jov_logextract.h"

#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/text.h"
#include "companions/xarjovcommon.h"
#include "log/jov_logmigration.h"

namespace
{

SXAR_JOV_NV_LOG_ITEM ToNetVirusItem(const SXAR_JOV_LOG_ITEM& record)
{
    const bool bOutbound = record.byDirection == JOV_LOG_OUTBOUND;
    SXAR_JOV_NV_LOG_ITEM item{
        .dwStartTime = record.dwTime, .dwDirection = bOutbound ? JOV_LOG_OUTBOUND : JOV_LOG_INBOUND, .dwCount = 1};
    CopyText(item.szSourceAddress, TextOf(bOutbound ? record.szLocalAddress : record.szRemoteAddress));
    CopyText(item.szDestinationAddress, TextOf(bOutbound ? record.szRemoteAddress : record.szLocalAddress));
    CopyText(item.szEventMessage, TextOf(record.szEventMessage));
    return item;
}

std::string DateText(LogDate date)
{
    return FormatText("%d/%d/%d", date / 10000, date / 100 % 100, date % 100);
}

// Logs a step that has just failed.
bool Fail(const char* step)
{
    XAR_LOG(LOG_FATAL, "CXarJovLogManager::MakeLogDataAndLogCount(...) %s, error = %d", step, GetLastError());
    return false;
}

// Hands `take` the whole records of the file, a buffer at a time, to its end: threads queue their records a little
// out of order.
template <class Record, class Take>
bool ReadRecords(const CXarJovLogFile& file, std::span<Record> buffer, Take take)
{
    for (;;)
    {
        const std::optional<size_t> bytes = file.Read(std::as_writable_bytes(buffer));
        if (!bytes)
            return Fail("fail to read source file");
        if (!take(buffer.first(*bytes / sizeof(Record))))
            return false;
        if (bytes < buffer.size_bytes())
            return true;
    }
}

} // namespace

CXarJovLogExtract::CXarJovLogExtract(uint32_t start, uint32_t end, bool bNetVirus)
    : m_start(start), m_end(end), m_bNetVirus(bNetVirus), m_firstDate(LocalDateOf(start)), m_lastDate(LocalDateOf(end))
{
}

std::string CXarJovLogExtract::GetPath() const
{
    return LogFilePath(m_bNetVirus ? "XarJovLog_NV.dat" : "XarJovLog.dat");
}

std::string CXarJovLogExtract::GetPackPath() const
{
    return LogFilePath(m_bNetVirus ? "XarJovPackedLog_NV.dat" : "XarJovPackedLog.dat");
}

bool CXarJovLogExtract::Begin(uint32_t timeShift)
{
    // West of Greenwich the first hours of 1970 may have no local time. No file is that old.
    if (m_firstDate == NO_LOG_DATE && m_start >= SECONDS_PER_DAY)
        return Fail("fail to make start local time");
    if (m_lastDate == NO_LOG_DATE)
        return Fail("fail to make end local time");
    if (!m_bNetVirus && !m_file.CreateEmpty(GetPath()))
        return Fail("fail to open target file");

    m_timeShift = timeShift;
    XAR_LOG(LOG_DEBUG, "CXarJovLogManager::MakeLogDataAndLogCount(Start=%d <= log time < End=%d) from %s to %s",
            m_start, m_end, DateText(m_firstDate), DateText(m_lastDate));
    return true;
}

bool CXarJovLogExtract::AddDailyFiles()
{
    const auto files = ListDailyFiles();
    if (!files)
    {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || Fail("fail to list source files");
    }

    // A file has the local date that its records had when they were stored. Since then the time zone may have moved
    // them to the day before or after; the records are taken by their time all the same.
    const LogDate first = m_firstDate == NO_LOG_DATE ? NO_LOG_DATE : AddDays(m_firstDate, -1);
    const LogDate last = AddDays(m_lastDate, 1);
    std::vector<SXAR_JOV_LOG_ITEM> buffer(RECORDS_PER_TRANSFER);
    return std::ranges::all_of(*files, [&](const JovDailyFile& file) {
        return file.date < first || file.date > last || AddDailyFile(file, buffer);
    });
}

bool CXarJovLogExtract::AddDailyFile(const JovDailyFile& dailyFile, std::span<SXAR_JOV_LOG_ITEM> buffer)
{
    const std::string& path = dailyFile.path;
    CXarJovLogFile file;
    if (!file.OpenForReading(path))
    {
        const DWORD error = GetLastError();
        XAR_LOG(LOG_WARNING, "CXarJovLogManager::MakeLogDataAndLogCount(...) fail to open source file: %s, error = %d",
                path, error);

        // No window is uploaded twice, so this one waits for a file that a backup or a scan has open.
        // A file that is bad for good must not keep the other days from the server.
        return error != ERROR_SHARING_VIOLATION;
    }
    XAR_LOG(LOG_DEBUG, "CXarJovLogManager::MakeLogDataAndLogCount(...) success to open source file: %s", path);

    if (!file.HoldsOldRecords())
        return ReadRecords(file, buffer, [this](std::span<SXAR_JOV_LOG_ITEM> records) { return Add(records); });

    // A file whose conversion failed at the load is converted at a later one, when this window has gone.
    std::vector<SXAR_JOV_OLD_LOG_ITEM> oldRecords(buffer.size());
    return ReadRecords(file, std::span(oldRecords), [&](std::span<const SXAR_JOV_OLD_LOG_ITEM> records) {
        size_t count = 0;
        for (const SXAR_JOV_OLD_LOG_ITEM& old : records)
        {
            if (IsOldLogRecordOfDay(old, dailyFile.date))
                ConvertOldLogRecord(buffer[count++], old);
        }
        return Add(buffer.first(count));
    });
}

bool CXarJovLogExtract::IsWanted(const SXAR_JOV_LOG_ITEM& record) const
{
    return HasRecordMarks(record) && record.dwTime >= m_start && record.dwTime < m_end &&
           (!m_bNetVirus || record.wEventType == JOV_LOG_EVENT_NETWORK_VIRUS);
}

bool CXarJovLogExtract::Add(std::span<SXAR_JOV_LOG_ITEM> records)
{
    const auto unwanted = std::ranges::remove_if(records, [this](const auto& record) { return !IsWanted(record); });
    const std::span wanted = records.first(records.size() - unwanted.size());
    m_count += wanted.size();
    for (SXAR_JOV_LOG_ITEM& record : wanted)
    {
        record.dwTime += m_timeShift;
        if (m_bNetVirus)
        {
            const SXAR_JOV_NV_LOG_ITEM item = ToNetVirusItem(record);
            m_netViruses.AddNvLog(&item);
        }
    }
    return m_bNetVirus || wanted.empty() || m_file.WriteAll(std::as_bytes(wanted)) || Fail("fail to write target file");
}

bool CXarJovLogExtract::Finish()
{
    m_file.Close();

    // No network-virus extract is made for an empty window, but an old one must not be sent again.
    if (m_bNetVirus && (m_count != 0 || PathExists(GetPath())) && !m_netViruses.WriteNvLogFile(GetPath()))
        return Fail("fail to write target file");
    XAR_LOG(LOG_DEBUG, "CXarJovLogManager::MakeLogDataAndLogCount(...) get total log count is [%d]", m_count);
    return true;
}

bool CXarJovLogExtract::Pack() const
{
    if (!PathExists(GetPath()))
    {
        XAR_LOG(LOG_DEBUG, "MakeLogDataAndLogCount:  Merged log file was not found.<<<");
        return false;
    }
    const std::unique_ptr<JovPackData, decltype(&fpkDestroy)> pack(fpkCreate(), fpkDestroy);
    return pack && fpkAppend(pack.get(), GetPath().c_str()) && fpkMake(pack.get(), GetPackPath().c_str());
}
