// One event of a named exception rule, from the engine's callback into the log's queue. The floor is the one
// registry value that such an event has to read.
#include "benchmarks/benchmarks.h"
#include "benchmarks/client.h"
#include "benchmarks/log_files.h"

#include "common/checked_format.h"
#include "common/client_keys.h"
#include "common/text.h"
#include "engine/jov_eventrecords.h"
#include "engine/jov_rulerecords.h"
#include "engine/jov_xarjovexceptiontable.h"
#include "log/jov_xarjovlogmanager.h"
#include "standins/engine/engine_control.h"

#include <cstring>

namespace
{

constexpr int FEW_RULES = 10;
constexpr int MANY_RULES = 9000;
constexpr int EVENTS = 500;
constexpr int ROUNDS = 41;
constexpr double TARGET = 1.25;

std::wstring NameOf(int rule)
{
    return FormatText(L"Exception number %d", rule);
}

void NameRules(int count)
{
    g_lpJovExceptionTable->RemoveAll();
    for (int rule = JOV_INDEX_FIRST_NAMED; rule < JOV_INDEX_FIRST_NAMED + count; ++rule)
    {
        const std::wstring name = NameOf(rule);
        g_lpJovExceptionTable->AddException(rule, name.c_str(), name.size());
    }
}

uint32_t HostOrderOf(const std::string& address)
{
    return ntohl(inet_addr(address.c_str()));
}

// Spread evenly over the named rules.
std::vector<SXAR_JOV_ENGINE_EVENT> MakeEvents(int count, int rules)
{
    constexpr wchar_t PROGRAM[] = L"C:\\Program Files\\Example\\example.exe";

    std::vector<SXAR_JOV_ENGINE_EVENT> events;
    for (int number = 0; number < count; ++number)
    {
        const SXAR_JOV_CONNECTION connection{
            .source = {.IPv4 = HostOrderOf(RemoteAddress(number))},
            .destination = {.IPv4 = HostOrderOf(LOCAL_ADDRESSES[number % std::size(LOCAL_ADDRESSES)])},
            .protocol = IPPROTO_TCP,
            .destinationPort = IPPORT_TELNET};
        events.push_back({.type = JOV_ENGINE_EXCEPTION_RULE,
                          .subType = static_cast<uint16_t>(JOV_INDEX_FIRST_NAMED + number * rules / count),
                          .connection = connection,
                          .dir = JOV_ENGINE_INBOUND,
                          .pathIsWide = 1,
                          .eventmsg = "ExceptionRuleDrop"});
        memcpy(events.back().path, PROGRAM, sizeof PROGRAM);
    }
    return events;
}

void RequireLogged(const std::vector<SXAR_JOV_ENGINE_EVENT>& events)
{
    g_lpJovLog->FlushLog();
    std::string bytes;
    for (const JovDailyFile& file : ListDailyFiles().value_or(std::vector<JovDailyFile>()))
        ConsumeFile(file.path, [&](std::string_view piece) { bytes += piece; });

    LogRecords records(events.size());
    Require(bytes.size() == BytesOfAll(records).size(), "a record for each event");
    memcpy(records.data(), bytes.data(), bytes.size());

    const auto names = [](const SXAR_JOV_LOG_ITEM& record, const SXAR_JOV_ENGINE_EVENT& event) {
        return TextOf(record.szEventMessage) == NameOf(event.subType) &&
               HostOrderOf(record.szRemoteAddress) == event.connection.source.IPv4;
    };
    Require(std::ranges::equal(records, events, names), "each record to name its rule and its remote address");
}

double TimeModule(std::vector<SXAR_JOV_ENGINE_EVENT>& events)
{
    const YxJovFwCallback report = standin::GetEngineSwitches().onFirewall;
    Require(report != nullptr, "a callback in the engine");
    const double seconds = TimeOf([&] {
        for (SXAR_JOV_ENGINE_EVENT& event : events)
            report(0, &event);
    });
    RequireLogged(events);
    return seconds / events.size();
}

bool ReadQuarantineSwitch()
{
    HKEY key = nullptr;
    DWORD size = sizeof(DWORD);
    BYTE value[sizeof(DWORD)];
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, REG_MISC_KEY, 0, KEY_READ, &key);
    const LSTATUS status = RegQueryValueExA(key, "cnqDrv", nullptr, nullptr, value, &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

double TimeFloor(int events)
{
    int read = 0;
    const double seconds = TimeOf([&] {
        for (int number = 0; number < events; ++number)
            read += ReadQuarantineSwitch();
    });
    Require(read == events, "a registry value for each event");
    return seconds / events;
}

} // namespace

void MeasureEvents(const Table& table, Scale scale)
{
    for (const int rules : {FEW_RULES, scale.Work(MANY_RULES)})
    {
        NameRules(rules);
        std::vector<SXAR_JOV_ENGINE_EVENT> events = MakeEvents(scale.Work(EVENTS), rules);
        const Medians event = Compare(
            scale.Rounds(ROUNDS), [&] { return TimeModule(events); }, [&] { return TimeFloor(events.size()); });
        table.AddTimes(FormatText("one engine event, with %s named rules", Grouped(rules)), event, TARGET);
    }
}
