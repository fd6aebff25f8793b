// For tests of the firewall log: records, their files, and a log thread whose minutes the test hands out.
#pragma once

#include "log/jov_xarjovlogmanager.h"
#include "tests/support/service_fixture.h"

inline constexpr uint32_t MINUTE = 60;
inline constexpr uint32_t HOUR = 60 * MINUTE;
inline constexpr uint32_t DAY = 24 * HOUR;

// The moment of a local date and time of day, such as At(20261219, 8, 5, 9).
uint32_t At(int date, int hour = 0, int minute = 0, int second = 0);

// Outbound UDP from the machine's IPv4 address. Tests tell records apart by their sub-type.
SXAR_JOV_LOG_ITEM LogRecord(uint32_t time, uint16_t id = 0);
// The bytes of a record of the older form: inbound TCP from 10.0.0.9 to 192.168.0.1.
std::string OldRecord(uint32_t time, uint16_t id);
std::vector<int> IdsOf(const std::vector<SXAR_JOV_LOG_ITEM>& records);

// Relative to the client folder.
std::string DailyFile(int date);

// Keeps everybody else from opening the file.
UniqueHandle HoldExclusively(const std::string& relativePath);

template <class Record = SXAR_JOV_LOG_ITEM>
std::vector<Record> ToRecords(const std::string& bytes)
{
    EXPECT_EQ(bytes.size() % sizeof(Record), 0u);
    std::vector<Record> records(bytes.size() / sizeof(Record));
    std::copy_n(bytes.data(), records.size() * sizeof(Record), reinterpret_cast<char*>(records.data()));
    return records;
}

// An initialised module that knows its addresses, with the clock stopped at noon of TODAY.
class LogTest : public ServiceTest
{
protected:
    static constexpr int TODAY = 20261219;
    const uint32_t NOON = At(TODAY, 12);

    LogTest();

    // Finalises the module, runs `meanwhile`, and initialises it again.
    static void Reload(const std::function<void()>& meanwhile = [] {});

    static void Add(const SXAR_JOV_LOG_ITEM& record, uint32_t kind = JOV_LOG_KIND_FILTER);

    // Flushes, and reads that day's file.
    static std::vector<SXAR_JOV_LOG_ITEM> Stored(int date = TODAY);

    // Both return when the thread waits again; BeginMinuteAt returns at once.
    static void StartLogThread();
    static void RunMinuteAt(uint32_t time);
    static void BeginMinuteAt(uint32_t time);
};
