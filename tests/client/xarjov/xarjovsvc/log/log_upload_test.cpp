// From the daily files to the pack that the listener is told of, and back with the host's result.
#include "common/checked_format.h"
#include "common/text.h"
#include "engine/jov_enginecallbacks.h"
#include "engine/jov_eventrecords.h"
#include "tests/support/log_fixture.h"

#include <numeric>
#include <set>
#include <thread>

namespace
{

using testing::Pair;

constexpr uint32_t ALL = JOV_UPLOAD_FIREWALL;
constexpr uint32_t NV = JOV_UPLOAD_NETWORK_VIRUS;
constexpr uint32_t WEEK = 7 * DAY;

SXAR_JOV_LOG_ITEM Virus(uint32_t time, const wchar_t* name, JovLogDirection direction = JOV_LOG_OUTBOUND)
{
    SXAR_JOV_LOG_ITEM record = LogRecord(time);
    record.wEventType = JOV_LOG_EVENT_NETWORK_VIRUS;
    record.byDirection = direction;
    CopyText(record.szEventMessage, name);
    return record;
}

class LogUpload : public LogTest
{
protected:
    // The extract in the pack that has been announced since the last call, if any.
    std::optional<std::string> TakeUpload(uint32_t type)
    {
        const auto commands = standin::SentCommands(type == ALL ? 0x204 : 0x205);
        if (commands.size() == m_taken[type])
            return std::nullopt;
        EXPECT_EQ(commands.size(), ++m_taken[type]);

        m_report = commands.back().PayloadAs<SXAR_JOV_LOG_REPORT>();
        const std::string pack = type == ALL ? "JOV\\XarJovPackedLog.dat" : "JOV\\XarJovPackedLog_NV.dat";
        EXPECT_EQ(m_report.szPackPath, ClientPath(pack));
        return UnpackFile(pack).at(0).bytes;
    }

    // The ids of the firewall upload that a request at that time brings.
    std::optional<std::vector<int>> RequestAt(uint32_t time, uint32_t window = WEEK)
    {
        SetClock(time);
        jovRequestLogData(window);
        const std::optional<std::string> extract = TakeUpload(ALL);
        return extract ? std::optional(IdsOf(ToRecords(*extract))) : std::nullopt;
    }

    SXAR_JOV_LOG_REPORT m_report{};

private:
    std::map<uint32_t, size_t> m_taken;
};

TEST_F(LogUpload, TakesItsWindowFromEveryDayAndShiftsTheTimes)
{
    const uint32_t start = At(20261231, 23);
    const uint32_t end = At(20270102, 1);
    SetDword(REG_MISC_KEY, "UTCDiff", static_cast<DWORD>(-7200));
    Add(LogRecord(start - 1, 1));
    Add(LogRecord(At(20270101, 12), 3));
    Add(LogRecord(start, 2));
    Add(LogRecord(end, 5));
    Add(LogRecord(end - 1, 4), JOV_LOG_KIND_IDS);

    EXPECT_EQ(RequestAt(end, end - start), std::vector({2, 3, 4}));
    EXPECT_EQ(ToBytes(ToRecords(GetFile("JOV\\XarJovLog.dat")).at(0)), ToBytes(LogRecord(start + 7200, 2)));
    EXPECT_EQ(ToBytes(m_report.count), ToBytes(SXAR_JOV_LOG_COUNT{end, {4, 1, 0}, {4, 1, 0}}));
}

TEST_F(LogUpload, GoesOnWhereTheLastSuccessEnded)
{
    Add(LogRecord(NOON - 1, 1));
    EXPECT_EQ(RequestAt(NOON, UINT32_MAX), std::vector({1}));
    Add(LogRecord(NOON, 2));
    EXPECT_EQ(RequestAt(NOON + 1), std::nullopt) << "the first is still unanswered";

    jovSetLogDataSendingResult(FALSE, ALL);
    EXPECT_EQ(RequestAt(NOON + 2), std::vector({1, 2}));
    StartLogThread(); // reads the stored times again
    jovSetLogDataSendingResult(TRUE, ALL);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastCollectionTime"), NOON + 2);

    Add(LogRecord(NOON + 2, 3));
    Reload();
    EXPECT_EQ(RequestAt(NOON + 3), std::vector({3}));
    jovSetLogDataSendingResult(FALSE, ALL);
    EXPECT_EQ(RequestAt(NOON + 4), std::vector({3}));
}

TEST_F(LogUpload, AWindowLeftUnansweredByAnUnloadGoesAgainAfterTheLoad)
{
    SetDword(REG_JOV_KEY, "EnableNetVirusLogReport", 1);
    const auto virus = [](uint32_t time, uint16_t id) {
        SXAR_JOV_LOG_ITEM record = Virus(time, L"Worm");
        record.wSubType = id;
        return record;
    };
    Add(virus(NOON - HOUR, 1));
    EXPECT_EQ(RequestAt(NOON), std::vector({1}));
    EXPECT_THAT(ToRecords<SXAR_JOV_NV_LOG_ITEM>(TakeUpload(NV).value_or("")), SizeIs(1));

    // The host went away without a result. An earlier version left these ends of the windows behind.
    Reload([&] {
        SetDword(REG_JOV_KEY, "PendingCollectionTime", NOON);
        SetDword(REG_JOV_KEY, "PendingNVCollectionTime", NOON);
    });
    EXPECT_EQ(GetDword(REG_JOV_KEY, "PendingCollectionTime"), std::nullopt);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "PendingNVCollectionTime"), std::nullopt);
    Add(virus(NOON, 2));
    EXPECT_EQ(RequestAt(NOON + 1), std::vector({1, 2}));
    EXPECT_THAT(ToRecords<SXAR_JOV_NV_LOG_ITEM>(TakeUpload(NV).value_or("")), SizeIs(2));

    // A result that comes moves each window on, also across the next reload.
    jovSetLogDataSendingResult(TRUE, ALL);
    jovSetLogDataSendingResult(TRUE, NV);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastCollectionTime"), NOON + 1);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastNVCollectionTime"), NOON + 1);
    Reload();
    Add(virus(NOON + 1, 3));
    EXPECT_EQ(RequestAt(NOON + 2), std::vector({3}));
    EXPECT_THAT(ToRecords<SXAR_JOV_NV_LOG_ITEM>(TakeUpload(NV).value_or("")), SizeIs(1));
}

TEST_F(LogUpload, AFailedStepLeavesTheWindowForTheNextRequest)
{
    SetDword(REG_JOV_KEY, "EnableNetVirusLogReport", 1);
    Add(Virus(NOON - 1, L"Worm"));
    jovFlushLog();
    {
        const UniqueHandle held[] = {HoldExclusively("JOV\\XarJovLog.dat"), HoldExclusively("JOV\\XarJovLog_NV.dat")};
        EXPECT_EQ(RequestAt(NOON), std::nullopt);
        EXPECT_EQ(standin::CountCalls("fpkCreate"), 0u);
    }
    for (const auto& [function, failure] : {std::pair("fpkAppend", 0), {"fpkMake", 0}, {"XIPC_SendData", -1}})
    {
        standin::FailCall(function, failure, 2);
        EXPECT_EQ(RequestAt(NOON), std::nullopt) << function;
    }
    EXPECT_EQ(standin::CountCalls("fpkDestroy"), 6u);

    // A refused announcement awaits no result.
    EXPECT_EQ(RequestAt(NOON), std::vector({0}));
    EXPECT_THAT(ToRecords<SXAR_JOV_NV_LOG_ITEM>(TakeUpload(NV).value_or("")), SizeIs(1));
}

TEST_F(LogUpload, MissesNeitherLateNorUnwrittenRecords)
{
    PutFile(DailyFile(TODAY), "");
    UniqueHandle held(CreateFileA(ClientPath(DailyFile(TODAY)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    Add(LogRecord(NOON - 1, 1));
    EXPECT_EQ(RequestAt(NOON), std::vector({1}));
    jovSetLogDataSendingResult(TRUE, ALL);
    held.Reset();

    Add(LogRecord(NOON - 1, 2));
    EXPECT_EQ(RequestAt(NOON + 1), std::vector({2}));
    EXPECT_THAT(IdsOf(Stored()), ElementsAre(1, 2));
}

TEST_F(LogUpload, RecordsTakenBackAtALoadGoUpAfterTheWindowsOfTheirTimes)
{
    SetDword(REG_JOV_KEY, "EnableNetVirusLogReport", 1);
    std::set<int> uploaded;
    std::set<std::wstring> viruses;
    const auto requestAt = [&](uint32_t time) {
        for (const int id : RequestAt(time).value_or(std::vector<int>()))
            uploaded.insert(id);
        for (const SXAR_JOV_NV_LOG_ITEM& item : ToRecords<SXAR_JOV_NV_LOG_ITEM>(TakeUpload(NV).value_or("")))
            viruses.emplace(TextOf(item.szEventMessage));
        jovSetLogDataSendingResult(TRUE, ALL);
        jovSetLogDataSendingResult(TRUE, NV);
    };
    const auto addVirus = [](uint32_t time, uint16_t id) {
        SXAR_JOV_LOG_ITEM record = Virus(time, FormatText(L"Worm %d", id).c_str());
        record.wSubType = id;
        Add(record);
    };
    addVirus(At(TODAY, 11), 1);
    requestAt(At(TODAY, 11, 10));

    // The day's file takes nothing at the unload, and the next load must leave the kept records where they are.
    UniqueHandle day = HoldExclusively(DailyFile(TODAY));
    addVirus(At(TODAY, 11, 30), 2);
    UniqueHandle reader;
    Reload([&] {
        reader.Reset(CreateFileA(ClientPath("JOV\\XarJovUnstoredLog.dat").c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(reader);
    });
    day.Reset();
    addVirus(At(TODAY, 11, 59, 50), 3);
    requestAt(NOON);

    Reload([&] { reader.Reset(); });
    StartLogThread(); // reads the stored times again
    requestAt(NOON + MINUTE);
    EXPECT_THAT(uploaded, ElementsAre(1, 2, 3));
    EXPECT_THAT(viruses, ElementsAre(L"Worm 1", L"Worm 2", L"Worm 3"));
    EXPECT_THAT(IdsOf(Stored()), ElementsAre(1, 3, 2));
}

TEST_F(LogUpload, RecordsOfADayFileLeftInTheOlderFormGoUpInTheirWindowAndOnlyThere)
{
    Reload([&] {
        PutFile(DailyFile(TODAY), OldRecord(NOON - HOUR, 1) + OldRecord(NOON - HOUR, 2));
        PutFile("JOV\\_JovLog_20261219.dat", "in the way");
    });
    Add(LogRecord(NOON - 1, 3));
    EXPECT_EQ(RequestAt(NOON), std::vector({1, 2, 3}));
    jovSetLogDataSendingResult(TRUE, ALL);

    Reload([] { DeleteFileA(ClientPath("JOV\\_JovLog_20261219.dat").c_str()); });
    EXPECT_THAT(IdsOf(Stored()), ElementsAre(1, 2, 3));

    // The record that waited for the file may go twice.
    EXPECT_THAT(RequestAt(NOON + MINUTE).value_or(std::vector<int>()), testing::Each(3));
}

TEST_F(LogUpload, WaitsForADayInUseButNotForABadOne)
{
    PutFile(DailyFile(20261217), ToBytes(SXAR_JOV_OLD_LOG_ITEM{}));
    PutFile(DailyFile(20261218), ToBytes(LogRecord(NOON - DAY, 1)));
    Add(LogRecord(NOON - 1, 2));

    UniqueHandle held = HoldExclusively(DailyFile(20261218));
    EXPECT_EQ(RequestAt(NOON), std::nullopt);
    held.Reset();
    EXPECT_EQ(RequestAt(NOON + 1), std::vector({1, 2}));
}

TEST_F(LogUpload, AnEmptyWindowIsSentOnlyWithTickets)
{
    SetDword(REG_JOV_KEY, "EnableNetVirusLogReport", 1);
    PutFile("JOV\\XarJovLog_NV.dat", "sent long ago");
    EXPECT_EQ(RequestAt(NOON), std::nullopt);
    EXPECT_EQ(TakeUpload(NV), std::nullopt);

    SetDword(REG_MISC_KEY, "EnableJOVLogUploadingTicket", 1);
    PutFile("JOV\\XarJovLog_NV.dat", "sent long ago");
    EXPECT_EQ(RequestAt(NOON + 1), std::vector<int>());
    EXPECT_EQ(TakeUpload(NV), "");
}

TEST_F(LogUpload, MergesNetworkVirusesByHourConnectionAndName)
{
    const uint32_t nine = At(TODAY, 9);
    const uint32_t ten = nine + HOUR;
    for (const SXAR_JOV_LOG_ITEM& record :
         {Virus(nine + 5, L"Worm"), Virus(nine + 6, L"Other"), LogRecord(nine), Virus(nine, L"Worm", JOV_LOG_INBOUND),
          Virus(ten, L"Worm"), Virus(ten - 1, L"Worm")})
        Add(record);
    g_lpJovLog->RequestNetVirusLogData();
    EXPECT_EQ(TakeUpload(NV), std::nullopt) << "not switched on";

    SetDword(REG_JOV_KEY, "EnableNetVirusLogReport", 1);
    g_lpJovLog->RequestNetVirusLogData();
    using Item = SXAR_JOV_NV_LOG_ITEM;
    EXPECT_EQ(TakeUpload(NV), ToBytes(Item{nine, ten, "192.0.2.10", "198.51.100.7", {}, 1, 2, L"Worm"}) +
                                  ToBytes(Item{nine, ten, "192.0.2.10", "198.51.100.7", {}, 1, 1, L"Other"}) +
                                  ToBytes(Item{nine, ten, "198.51.100.7", "192.0.2.10", {}, 2, 1, L"Worm"}) +
                                  ToBytes(Item{ten, ten + HOUR, "192.0.2.10", "198.51.100.7", {}, 1, 1, L"Worm"}));
}

TEST_F(LogUpload, ManyNetworkVirusesStayInTheOrderOfTheirFirstEvents)
{
    // More connections than a merge starts out with room for, each seen again after all the others.
    constexpr int CONNECTIONS = 600;
    const auto remoteOf = [](int number) { return FormatText("198.51.%d.%d", number / 256, number % 256); };
    const uint32_t nine = At(TODAY, 9);
    for (int turn = 0; turn < 2 * CONNECTIONS; ++turn)
    {
        SXAR_JOV_LOG_ITEM record = Virus(nine + turn, L"Worm");
        CopyText(record.szRemoteAddress, remoteOf(turn % CONNECTIONS));
        Add(record);
    }
    SetDword(REG_JOV_KEY, "EnableNetVirusLogReport", 1);
    g_lpJovLog->RequestNetVirusLogData();

    const auto items = ToRecords<SXAR_JOV_NV_LOG_ITEM>(TakeUpload(NV).value_or(""));
    ASSERT_EQ(items.size(), size_t{CONNECTIONS});
    for (int number = 0; number < CONNECTIONS; ++number)
    {
        EXPECT_EQ(TextOf(items[number].szDestinationAddress), remoteOf(number)) << number;
        EXPECT_EQ(items[number].dwCount, 2u) << number;
    }
}

TEST_F(LogUpload, NetworkVirusesGoHourlyAndAnOpenUploadHoldsTheCountersBack)
{
    SetDword(REG_JOV_KEY, "EnableNetVirusLogReport", 1);
    SetDword(REG_JOV_KEY, "LastNVCollectionTime", NOON);
    SetDword(REG_JOV_KEY, "LastReportTime", NOON + MINUTE);
    SetClock(NOON + MINUTE);
    StartLogThread();
    Add(Virus(NOON, L"Worm"));

    RunMinuteAt(NOON + HOUR - 1);
    EXPECT_EQ(TakeUpload(NV), std::nullopt);
    RunMinuteAt(NOON + HOUR);
    EXPECT_THAT(ToRecords<SXAR_JOV_NV_LOG_ITEM>(TakeUpload(NV).value_or("")), SizeIs(1));

    RunMinuteAt(NOON + 3 * HOUR);
    EXPECT_THAT(standin::SentCommands(0x203), IsEmpty());
    jovSetLogDataSendingResult(TRUE, NV);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastNVCollectionTime"), NOON + HOUR);
    RunMinuteAt(NOON + 3 * HOUR + MINUTE);
    EXPECT_THAT(standin::SentCommands(0x203), SizeIs(1));
}

TEST_F(LogUpload, ALaterUploadWaitsForItsTicketWithTheLongestWindow)
{
    SetDword(REG_JOV_KEY, "LastReportTime", NOON);
    StartLogThread();
    Add(LogRecord(NOON - 3 * HOUR, 1));
    Add(LogRecord(NOON - HOUR, 2));
    jovSendLogDataLater(2 * HOUR);
    jovSendLogDataLater(MINUTE);

    standin::SetIpcReply(0x208, ToBytes(uint32_t{30}));
    RunMinuteAt(NOON + MINUTE);
    EXPECT_EQ(TakeUpload(ALL), std::nullopt);

    standin::SetIpcReply(0x208, ToBytes(uint32_t{0}));
    RunMinuteAt(NOON + 2 * MINUTE);
    EXPECT_THAT(IdsOf(ToRecords(TakeUpload(ALL).value_or(""))), ElementsAre(2));
    RunMinuteAt(NOON + 3 * MINUTE);
    EXPECT_THAT(standin::SentCommands(0x208), SizeIs(2));
}

TEST_F(LogUpload, TheActiveReportGoesAtItsFrequencyEvenWithoutAnAnswerOnTickets)
{
    SetDword(REG_JOV_KEY, "LastReportTime", NOON);
    SetDword(REG_JOV_KEY, "LastCollectionTime", NOON);
    SetDword(REG_JOV_KEY, "EnableActiveReport", 1);
    SetDword(REG_JOV_KEY, "ActiveLogReportFrequency", 10 * MINUTE);
    StartLogThread();
    Add(LogRecord(NOON, 1));
    RunMinuteAt(NOON + 9 * MINUTE);
    EXPECT_EQ(TakeUpload(ALL), std::nullopt);
    RunMinuteAt(NOON + 10 * MINUTE);
    EXPECT_TRUE(TakeUpload(ALL));
    jovSetLogDataSendingResult(TRUE, ALL);

    jovApplyActiveLogReport(FALSE);
    Add(LogRecord(NOON + 10 * MINUTE, 2));
    RunMinuteAt(NOON + 30 * MINUTE);
    EXPECT_EQ(TakeUpload(ALL), std::nullopt);
}

TEST_F(LogUpload, EveryEventOfManyThreadsArrivesExactlyOnce)
{
    constexpr int THREADS = 4;
    constexpr int EVENTS_EACH = 300;
    SetDword(REG_JOV_KEY, "EnableNetVirusLogReport", 1);

    // Every look at the clock finds it later, so windows close between an event's time and its queueing.
    static std::atomic<int64_t> clock;
    clock = At(TODAY, 23, 50);
    g_seam.Now = [] { return ++clock; };

    std::atomic<int> raising = THREADS;
    std::atomic<int> rounds = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread)
    {
        threads.emplace_back([&, thread] {
            for (int i = 0; i < EVENTS_EACH; ++i)
            {
                // Spreads the events over several uploads, however the threads are scheduled.
                while (rounds < i / 50)
                    Sleep(1);
                SXAR_JOV_ENGINE_EVENT event{.type = JOV_ENGINE_NETWORK_VIRUS, .dir = JOV_ENGINE_OUTBOUND};
                event.subType = thread * EVENTS_EACH + i;
                event.connection.destination.IPv4 = event.subType;
                QelFwCallBack(0, &event);
            }
            --raising;
        });
    }
    threads.emplace_back([&] {
        for (; raising != 0; Sleep(1))
            jovFlushLog();
    });

    std::vector<int> uploaded;
    std::vector<int> viruses;
    std::set<uint32_t> failedTypes;
    for (bool last = false; !last; ++rounds)
    {
        last = raising == 0;
        std::thread rival(jovRequestLogData, WEEK);
        jovRequestLogData(WEEK);
        rival.join();
        for (const uint32_t type : {ALL, NV})
        {
            const std::optional<std::string> extract = TakeUpload(type);
            if (!extract)
                continue;
            const bool fails = failedTypes.insert(type).second;
            jovSetLogDataSendingResult(!fails, type);
            last = last && !fails;
            if (!fails && type == ALL)
                std::ranges::copy(IdsOf(ToRecords(*extract)), std::back_inserter(uploaded));
            if (!fails && type == NV)
            {
                for (const auto& item : ToRecords<SXAR_JOV_NV_LOG_ITEM>(*extract))
                    viruses.insert(viruses.end(), item.dwCount, ntohl(inet_addr(item.szDestinationAddress)));
            }
        }
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int> stored = IdsOf(Stored(TODAY));
    std::ranges::copy(IdsOf(Stored(20261220)), std::back_inserter(stored));
    std::vector<int> raised(THREADS * EVENTS_EACH);
    std::iota(raised.begin(), raised.end(), 0);
    for (std::vector<int>* found : {&stored, &uploaded, &viruses})
        std::ranges::sort(*found);
    EXPECT_EQ(stored, raised);
    EXPECT_EQ(uploaded, raised);
    EXPECT_EQ(viruses, raised);
    EXPECT_THAT(failedTypes, ElementsAre(ALL, NV));
}

// What the world around the module leaves in its files, its settings and its clock.
using LogUploadInTheWild = LogUpload;

// The C runtime's time zone, from which the module takes local dates, for the life of the object.
class LocalZone : CNonCopyable
{
public:
    explicit LocalZone(const char* zone)
    {
        if (const char* const before = getenv("TZ"))
            m_before = before;
        Set(zone);
    }
    ~LocalZone() override { Set(m_before.c_str()); }

    static void Set(const char* zone)
    {
        _putenv_s("TZ", zone);
        _tzset();
    }

private:
    std::string m_before;
};

TEST_F(LogUploadInTheWild, OnlyWhatReadsAsARecordGoesUpFromADailyFile)
{
    std::string text;
    while (text.size() < 2 * sizeof(SXAR_JOV_LOG_ITEM))
        text += "garbage ";
    constexpr size_t OLD_SIZE = 2 * sizeof(SXAR_JOV_OLD_LOG_ITEM);
    const struct
    {
        const char* name;
        std::string file;
        std::vector<int> uploaded;
    } cases[] = {
        {"zeros, as a crash leaves them", std::string(OLD_SIZE, '\0'), {3}},
        {"text of the older form's size", text.substr(0, OLD_SIZE), {3}},
        {"text of the newer form's size", text, {3}},
        {"older records of other days", OldRecord(NOON - 3 * DAY, 1) + OldRecord(NOON - 30 * DAY, 2), {3}},
        {"older records of the day", OldRecord(NOON - HOUR, 1) + OldRecord(NOON - HOUR, 2), {1, 2, 3}},
        {"older records of another zone's day",
         OldRecord(At(20261218, 22), 1) + OldRecord(At(TODAY, 11), 2),
         {1, 2, 3}},
    };
    const std::string movedAside = "JOV\\_JovLog_20261219.dat";
    for (const auto& [name, file, uploaded] : cases)
    {
        // Converted at the load, or read as it is when the conversion cannot be made.
        for (const bool bConverted : {true, false})
        {
            Reload([&] {
                for (const std::string& old : {DailyFile(TODAY), movedAside, std::string("JOV\\XarJovUnstoredLog.dat")})
                    DeleteFileA(ClientPath(old).c_str());
                PutFile(DailyFile(TODAY), file);
                if (!bConverted)
                    PutFile(movedAside, "in the way");
            });
            Add(LogRecord(NOON - 1, 3));
            EXPECT_EQ(RequestAt(NOON, UINT32_MAX), uploaded) << name << (bConverted ? ", converted" : ", as it is");
        }
    }
}

TEST_F(LogUploadInTheWild, CollectionTimesAheadOfTheClockStartWhereNoneWouldStart)
{
    // As a clock that is set back after an upload leaves them.
    SetDword(REG_JOV_KEY, "EnableNetVirusLogReport", 1);
    Reload([] {
        SetDword(REG_JOV_KEY, "LastCollectionTime", At(TODAY + 1, 12));
        SetDword(REG_JOV_KEY, "LastNVCollectionTime", At(TODAY + 1, 12));
    });
    SXAR_JOV_LOG_ITEM virus = Virus(NOON - 2 * HOUR, L"Worm");
    virus.wSubType = 2;
    Add(LogRecord(NOON - 3 * HOUR, 1));
    Add(virus, JOV_LOG_KIND_NET_VIRUS);
    Add(LogRecord(NOON - HOUR, 3), JOV_LOG_KIND_IDS);
    Add(LogRecord(NOON - 1, 4));

    // A failed upload goes back to the stored times, which are still ahead.
    for (const BOOL bSuccess : {FALSE, TRUE})
    {
        const uint32_t now = NOON + bSuccess;
        EXPECT_EQ(RequestAt(now), std::vector({1, 2, 3, 4})) << bSuccess;
        EXPECT_THAT(ToRecords<SXAR_JOV_NV_LOG_ITEM>(TakeUpload(NV).value_or("")), SizeIs(1)) << bSuccess;
        jovSetLogDataSendingResult(bSuccess, ALL);
        jovSetLogDataSendingResult(bSuccess, NV);
    }
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastCollectionTime"), NOON + 1);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastNVCollectionTime"), NOON + 1);

    Add(LogRecord(NOON + 1, 5));
    EXPECT_EQ(RequestAt(NOON + 2), std::vector({5}));
}

// A record that a load takes back moves the start back; it does not bring forward the start of a window whose last
// end lay ahead of the clock.
TEST_F(LogUploadInTheWild, ARecordTakenBackLeavesAStartAheadOfTheClockWhereNoneWouldStart)
{
    Reload([&] {
        SetDword(REG_JOV_KEY, "LastCollectionTime", At(TODAY + 1, 12));
        PutFile("JOV\\XarJovUnstoredLog.dat", ToBytes(LogRecord(NOON - HOUR, 2)));
    });
    Add(LogRecord(NOON - 3 * HOUR, 1));
    EXPECT_THAT(RequestAt(NOON).value_or(std::vector<int>()), UnorderedElementsAre(1, 2));
}

TEST_F(LogUploadInTheWild, AZoneChangeAcrossMidnightLeavesNoDailyFileUnread)
{
    tm utc{0, 0, 0, 20, 11, 126};
    const uint32_t midnight = static_cast<uint32_t>(_mkgmtime64(&utc));
    const struct
    {
        const char* direction;
        const char* before;
        const char* after;
    } cases[] = {{"east", "WWW1", "EEE-1"}, {"west", "EEE-1", "WWW1"}};
    for (const auto& [direction, before, after] : cases)
    {
        const LocalZone zone(before);
        Reload([] {
            DeleteValue(REG_JOV_KEY, "LastCollectionTime");
            for (const int date : {20261219, 20261220})
                DeleteFileA(ClientPath(DailyFile(date)).c_str());
        });
        Add(LogRecord(midnight - 10 * MINUTE, 1));
        EXPECT_EQ(RequestAt(midnight), std::vector({1})) << direction;
        jovSetLogDataSendingResult(TRUE, ALL);

        // Stored under the date that midnight had in the zone before, which the window's dates no longer touch.
        Add(LogRecord(midnight + 30 * MINUTE, 2));
        jovFlushLog();
        LocalZone::Set(after);
        Add(LogRecord(midnight + 35 * MINUTE, 3));
        EXPECT_THAT(RequestAt(midnight + 40 * MINUTE).value_or(std::vector<int>()), UnorderedElementsAre(2, 3))
            << direction;
        jovSetLogDataSendingResult(TRUE, ALL);
    }
}

TEST_F(LogUpload, ARecordThatWaitsFromLoadToLoadSendsNoWindowAgainUntilItIsStored)
{
    std::map<int, int> uploads;
    const auto requestAt = [&](uint32_t time) {
        for (const int id : RequestAt(time).value_or(std::vector<int>()))
            ++uploads[id];
        jovSetLogDataSendingResult(TRUE, ALL);
    };

    // Yesterday's file is of the older form, and cannot be converted until the last load.
    Reload([&] {
        PutFile(DailyFile(20261218), OldRecord(NOON - DAY - HOUR, 50));
        PutFile("JOV\\_JovLog_20261218.dat", "in the way");
    });
    Add(LogRecord(NOON - DAY, 1));
    for (int load = 1; load <= 3; ++load)
    {
        const uint32_t now = NOON + load * MINUTE;
        SetClock(now);
        Add(LogRecord(now - 1, static_cast<uint16_t>(10 + load)));
        requestAt(now);
        Reload([&] {
            if (load == 3)
                DeleteFileA(ClientPath("JOV\\_JovLog_20261218.dat").c_str());
        });
    }
    requestAt(NOON + 4 * MINUTE);
    requestAt(NOON + 5 * MINUTE);

    EXPECT_THAT(uploads, ElementsAre(Pair(1, 2), Pair(11, 2), Pair(12, 2), Pair(13, 2), Pair(50, 1)));
}

TEST_F(LogUpload, ARecordTakenBackReopensTheWindowsNoFurtherThanTheDaysThatTheLogKeeps)
{
    for (const uint16_t daysAgo : {1, 2, 3, 4, 5, 6})
        Add(LogRecord(NOON - daysAgo * DAY, daysAgo));
    jovFlushLog();

    const struct
    {
        uint32_t keepDays;
        uint32_t age;
        std::vector<int> expected; // empty: nothing goes up
    } cases[] = {
        {7, 2 * DAY, {2, 100, 1}},
        {7, 365 * DAY, {}},
        {3, 5 * DAY, {}},
    };
    uint16_t id = 100;
    for (const auto& [keepDays, age, expected] : cases)
    {
        SCOPED_TRACE(FormatText("kept %u days, taken back from %u days ago", keepDays, age / DAY));
        Reload([&] {
            SetDword(REG_JOV_KEY, "LogKeepDay", keepDays);
            SetDword(REG_JOV_KEY, "LastCollectionTime", NOON);
            PutFile("JOV\\XarJovUnstoredLog.dat", ToBytes(LogRecord(NOON - age, id++)));
        });
        EXPECT_EQ(RequestAt(NOON + MINUTE).value_or(std::vector<int>()), expected);
        EXPECT_GE(GetDword(REG_JOV_KEY, "LastCollectionTime").value_or(0), NOON - keepDays * DAY);
        jovSetLogDataSendingResult(TRUE, ALL);
    }
}

} // namespace
