#include "benchmarks/log_files.h"

#include "benchmarks/client.h"
#include "benchmarks/measure.h"
#include "common/text.h"
#include "engine/jov_eventrecords.h"
#include "standins/common/files.h"

namespace
{

uint32_t NoonDaysAgo(int days)
{
    constexpr int NOON = 12;

    // One "now" for the whole run, which may cross midnight.
    static const uint32_t now = LogTimeNow();
    const tm day = LocalTimeOf(now).value();
    tm noon{
        .tm_hour = NOON, .tm_mday = day.tm_mday - days, .tm_mon = day.tm_mon, .tm_year = day.tm_year, .tm_isdst = -1};
    return static_cast<uint32_t>(_mktime64(&noon));
}

} // namespace

LogRecords MakeRecords(int count, int daysAgo)
{
    const uint32_t noon = NoonDaysAgo(daysAgo);
    LogRecords records;
    records.reserve(count);
    for (int number = 0; number < count; ++number)
    {
        SXAR_JOV_LOG_ITEM record{.byStartMark = JOV_LOG_START_MARK,
                                 .byDirection = number % 2 ? JOV_LOG_OUTBOUND : JOV_LOG_INBOUND,
                                 .wPort = IPPORT_TELNET,
                                 .dwTime = noon + number * SECONDS_PER_HOUR / count,
                                 .szProcessPath = "C:\\Program Files\\Example\\example.exe",
                                 .szEventMessage = L"SecurityLevelDrop",
                                 .wProtocol = IPPROTO_TCP,
                                 .wEventType = JOV_ENGINE_LEVEL_DROP,
                                 .byEndMark = JOV_LOG_END_MARK};
        CopyText(record.szLocalAddress, LOCAL_ADDRESSES[number % std::size(LOCAL_ADDRESSES)]);
        CopyText(record.szRemoteAddress, RemoteAddress(number));
        records.push_back(record);
    }
    return records;
}

std::string_view BytesOfAll(const LogRecords& records)
{
    return {reinterpret_cast<const char*>(records.data()), std::span(records).size_bytes()};
}

std::string DailyFileOf(const LogRecords& records)
{
    return DailyFilePath(LocalDateOf(records.front().dwTime));
}

void WriteDailyFile(const LogRecords& records)
{
    Require(standin::WriteWholeFile(DailyFileOf(records), BytesOfAll(records)), "to write a daily file");
}

void ConsumeFile(const std::string& path, const std::function<void(std::string_view)>& take)
{
    CXarJovLogFile file;
    Require(file.OpenForReading(path), "the file " + path);
    std::vector<char> buffer(TRANSFER_BYTES);
    while (const size_t size = file.Read(std::as_writable_bytes(std::span(buffer))).value_or(0))
        take({buffer.data(), size});
    file.Close();
    Require(DeleteFileA(path.c_str()), "to delete " + path);
}

void ConsumeExpectedFile(const std::string& path, std::string_view expected)
{
    ConsumeFile(path, [&](std::string_view piece) {
        Require(expected.starts_with(piece), "other records in " + path);
        expected.remove_prefix(piece.size());
    });
    Require(expected.empty(), "more records in " + path);
}
