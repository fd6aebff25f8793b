// Flushing the log's queue, with alerts and the text log off. The floor is one registry query and one
// buffered write for each record.
#include "benchmarks/benchmarks.h"
#include "benchmarks/log_files.h"

#include "base/jov_settings.h"
#include "common/checked_format.h"
#include "log/jov_xarjovlogmanager.h"

#include <cstdio>

namespace
{

constexpr int RECORDS = 50'000;
constexpr int ROUNDS = 5;
constexpr double TARGET = 1.5;

double TimeModule(const LogRecords& records)
{
    for (const SXAR_JOV_LOG_ITEM& record : records)
        g_lpJovLog->AddJovLog(JOV_LOG_KIND_FILTER, &record);
    const double seconds = TimeOf([] { g_lpJovLog->FlushLog(); });
    ConsumeExpectedFile(DailyFileOf(records), BytesOfAll(records));
    return seconds;
}

double TimeFloor(const LogRecords& records)
{
    RegistryKey key;
    jov_OpenClientKey(KEY_READ, key, JOV_KEY_JOV);
    const std::string path = DailyFileOf(records);

    size_t read = 0;
    const double seconds = TimeOf([&] {
        const UniqueResource<FILE*, fclose> file(fopen(path.c_str(), "ab"));
        Require(static_cast<bool>(file), "to open the daily file");

        // The C runtime's own small buffer would pad the floor.
        setvbuf(file.Get(), nullptr, _IOFBF, TRANSFER_BYTES);
        for (const SXAR_JOV_LOG_ITEM& record : records)
        {
            DWORD size = sizeof(DWORD);
            BYTE value[sizeof(DWORD)];
            read += RegQueryValueExA(key.Get(), "EnableXarJovLog", nullptr, nullptr, value, &size) == ERROR_SUCCESS;
            fwrite(&record, sizeof record, 1, file.Get());
        }
    });
    Require(read == records.size(), "a registry value for each record");
    ConsumeExpectedFile(DailyFileOf(records), BytesOfAll(records));
    return seconds;
}

} // namespace

void MeasureFlush(const Table& table, Scale scale)
{
    const LogRecords records = MakeRecords(scale.Work(RECORDS), 1);
    const Medians flush = Compare(
        scale.Rounds(ROUNDS), [&] { return TimeModule(records); }, [&] { return TimeFloor(records); });
    table.AddTimes(FormatText("flushing %s records", Grouped(records.size())), flush, TARGET);
}
