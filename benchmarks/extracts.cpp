// The two extracts of an upload, up to the finished file. Packing that file is the policy library's work.
#include "benchmarks/benchmarks.h"
#include "benchmarks/log_files.h"

#include "common/checked_format.h"
#include "log/jov_logextract.h"

namespace
{

constexpr int DAYS = 7;
constexpr int RECORDS_PER_DAY = 20'000;
constexpr int EXTRACT_ROUNDS = 11;
constexpr double EXTRACT_TARGET = 1.5;
constexpr double EXTRACT_MEMORY_LIMIT = 16 * MEBIBYTE;

constexpr int NET_VIRUSES = 50'000;
constexpr int FEWER_BY = 10;
constexpr int MERGE_ROUNDS = 21;
constexpr double MERGE_TARGET = 12;

struct Extract
{
    double seconds;
    std::string path;
};

// Of every daily file.
Extract MakeExtract(bool bNetVirus)
{
    std::string path;
    const double seconds = TimeOf([&] {
        const uint32_t now = LogTimeNow();
        CXarJovLogExtract extract(SecondsBefore(now, (DAYS + 1) * SECONDS_PER_DAY), now, bNetVirus);
        Require(extract.Begin(0) && extract.AddDailyFiles() && extract.Finish(), "the extract to succeed");
        path = extract.GetPath();
    });
    return {seconds, path};
}

// The floor: reading and writing those bytes.
Extract JoinFiles(const std::vector<std::string>& sources)
{
    const std::string path = LogFilePath("Joined.dat");
    std::vector<char> buffer(TRANSFER_BYTES);
    const double seconds = TimeOf([&] {
        const UniqueHandle to(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        for (const std::string& source : sources)
        {
            const UniqueHandle from(CreateFileA(source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            for (DWORD size = 0; ReadFile(from.Get(), buffer.data(), buffer.size(), &size, nullptr) && size != 0;)
                WriteFile(to.Get(), buffer.data(), size, &size, nullptr);
        }
    });
    return {seconds, path};
}

double TimeMerge(const LogRecords& records)
{
    WriteDailyFile(records);
    const Extract extract = MakeExtract(true);
    size_t size = 0;
    ConsumeFile(extract.path, [&](std::string_view piece) { size += piece.size(); });
    Require(size == records.size() * sizeof(SXAR_JOV_NV_LOG_ITEM),
            Grouped(records.size()) + " network-virus items in the extract");
    DeleteFileA(DailyFileOf(records).c_str());
    return extract.seconds;
}

LogRecords MakeNetViruses(int count)
{
    LogRecords records = MakeRecords(count, 1);
    for (SXAR_JOV_LOG_ITEM& record : records)
        record.wEventType = JOV_LOG_EVENT_NETWORK_VIRUS;
    return records;
}

} // namespace

void MeasureExtract(const Table& table, Scale scale)
{
    const int recordsPerDay = scale.Work(RECORDS_PER_DAY);
    std::vector<std::string> sources;
    std::string expected;
    expected.reserve(DAYS * recordsPerDay * sizeof(SXAR_JOV_LOG_ITEM));
    for (int daysAgo = DAYS; daysAgo > 0; --daysAgo)
    {
        const LogRecords records = MakeRecords(recordsPerDay, daysAgo);
        WriteDailyFile(records);
        sources.push_back(DailyFileOf(records));
        expected += BytesOfAll(records);
    }

    const auto check = [&](const Extract& extract) {
        ConsumeExpectedFile(extract.path, expected);
        return extract.seconds;
    };
    const Medians times = Compare(
        scale.Rounds(EXTRACT_ROUNDS), [&] { return check(MakeExtract(false)); },
        [&] { return check(JoinFiles(sources)); });
    table.AddTimes(FormatText("extracting %d days x %s records", DAYS, Grouped(recordsPerDay)), times, EXTRACT_TARGET);

    Extract metered{};
    const double peak = AddedPeakOf([&] { metered = MakeExtract(false); });
    check(metered);
    table.AddMemoryUnder("  added peak heap", peak, EXTRACT_MEMORY_LIMIT);

    for (const std::string& source : sources)
        DeleteFileA(source.c_str());
}

void MeasureMerge(const Table& table, Scale scale)
{
    const LogRecords many = MakeNetViruses(scale.Work(NET_VIRUSES));
    const LogRecords few = MakeNetViruses(many.size() / FEWER_BY);
    const Medians times = Compare(
        scale.Rounds(MERGE_ROUNDS), [&] { return TimeMerge(many); }, [&] { return TimeMerge(few); });
    table.AddTimes(
        FormatText("merging %s network-virus records, against %s", Grouped(many.size()), Grouped(few.size())), times,
        MERGE_TARGET);
}
