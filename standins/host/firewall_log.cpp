// A reader of the daily files, written from their format alone.
#include "common/file_system.h"
#include "common/text.h"
#include "standins/common/files.h"
#include "standins/host/host.h"
#include "standins/probe/probe.h"

#include <ctime>
#include <stdexcept>

namespace
{

constexpr uint8_t START_MARK = 0xEF;
constexpr uint8_t END_MARK = 0xFE;
constexpr uint8_t OUTBOUND = 1;

// Laid out with natural alignment, unlike the engine's packed records. The end mark sits at byte
// 928 and three bytes of padding bring the size to 932, which is also the distance between records
// in the file.
struct LogRecord
{
    uint8_t startMark;
    uint8_t direction;
    uint16_t port;
    uint32_t time;
    uint32_t unused[2];
    char local[65];
    char remote[65];
    char program[520];
    wchar_t message[128];
    uint16_t protocol;
    uint16_t eventType;
    uint16_t subType;
    uint8_t endMark;
};
static_assert(sizeof(LogRecord) == 932 && offsetof(LogRecord, message) == 666 && offsetof(LogRecord, endMark) == 928);

// Shows the time of day in this machine's time zone, without the date.
std::string TimeText(__time64_t time)
{
    char text[16] = "";
    strftime(text, sizeof text, "%H:%M:%S", _localtime64(&time));
    return text;
}

// The cells follow the order of the headings in PrintFirewallLog. Any direction other than
// OUTBOUND shows as "in", and port 0 leaves its cell blank.
host::Row RowOf(const LogRecord& record)
{
    return {TimeText(record.time),
            record.direction == OUTBOUND ? "out" : "in",
            standin::ProtocolName(record.protocol),
            std::string(TextOf(record.local)),
            std::string(TextOf(record.remote)),
            record.port != 0 ? std::to_string(record.port) : "",
            standin::FileNameOf(std::string(TextOf(record.program))),
            standin::Narrow(std::wstring(TextOf(record.message)).c_str())};
}

} // namespace

void host::PrintFirewallLog()
{
    const std::string folder = GetHostFolder() + "JOV\\";
    std::vector<Row> rows;
    for (const std::string& name : ListFiles(folder + "JovLog_*.dat").value_or(std::vector<std::string>()))
    {
        const std::string bytes = standin::ReadWholeFile(folder + name).value_or("");
        for (size_t offset = 0; offset < bytes.size(); offset += sizeof(LogRecord))
        {
            // Zeroed first, because the copy takes only the bytes that are left. In a file of 1000
            // bytes the second record gets 68 of them, its end mark stays 0 and the check below
            // reports byte 932.
            LogRecord record{};
            bytes.copy(reinterpret_cast<char*>(&record), sizeof record, offset);
            if (record.startMark != START_MARK || record.endMark != END_MARK)
                throw std::runtime_error(name + " has a broken record at byte " + std::to_string(offset));
            rows.push_back(RowOf(record));
        }
    }
    // Printed only after all files have been read, so a broken record means no table at all.
    PrintTable({"TIME", "DIR", "PROTO", "LOCAL", "REMOTE", "PORT", "PROGRAM", "EVENT"}, rows);
}
