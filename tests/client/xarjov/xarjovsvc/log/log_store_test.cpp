// The daily files, the text log, the alerts and the counters.
#include "common/checked_format.h"
#include "common/child_process.h"
#include "common/file_system.h"
#include "common/text.h"
#include "engine/jov_enginecallbacks.h"
#include "engine/jov_eventrecords.h"
#include "log/jov_logfiles.h"
#include "network/jov_localaddresses.h"
#include "tests/support/log_fixture.h"

#include <numeric>
#include <thread>

namespace
{

using LogFiles = LogTest;
using LogAlerts = LogTest;
using LogCounters = LogTest;
using LogThread = LogTest;

DWORD WINAPI DoNotWait(HANDLE object, DWORD)
{
    return WaitForSingleObject(object, 0);
}

size_t CountAlerts()
{
    return standin::SentCommands(IPC_CMD_FW_ALERT.code).size();
}

// Each as its seven words.
std::vector<std::vector<uint32_t>> CountReports()
{
    std::vector<std::vector<uint32_t>> reports;
    for (const standin::SentCommand& command : standin::SentCommands(IPC_CMD_FWL_SEND_LOG_COUNT.code))
        reports.push_back(ToRecords<uint32_t>(command.payload));
    return reports;
}

TEST_F(LogFiles, EachRecordGoesToTheFileOfItsWholeDate)
{
    Add(LogRecord(At(20261119, 23, 59, 59), 1));
    Add(LogRecord(At(TODAY, 23, 59, 59), 2));
    Add(LogRecord(At(20261220), 3));
    Add(LogRecord(At(TODAY, 23, 59, 59), 4));
    Add(LogRecord(At(20400101), 5));

    EXPECT_THAT(IdsOf(Stored(TODAY)), ElementsAre(2, 4));
    EXPECT_THAT(IdsOf(Stored(20261220)), ElementsAre(3));
    EXPECT_THAT(IdsOf(Stored(20400101)), ElementsAre(5));
    EXPECT_EQ(GetFile(DailyFile(20261119)), ToBytes(LogRecord(At(20261119, 23, 59, 59), 1)));
}

TEST_F(LogFiles, TheDailyLimitCountsTheFileAndStartsAgainTheNextDay)
{
    SetDword(REG_JOV_KEY, "OneDayMaxLogCount", 3);
    Add(LogRecord(NOON, 1));
    Reload();
    for (const int id : {2, 3, 4})
        Add(LogRecord(NOON, id));
    Add(LogRecord(NOON + DAY, 5));

    EXPECT_THAT(IdsOf(Stored(TODAY)), ElementsAre(1, 2, 3));
    EXPECT_THAT(IdsOf(Stored(20261220)), ElementsAre(5));
    Reload();
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastCountTotalFilter"), 4u);
}

TEST_F(LogFiles, ATornRecordDoesNotShiftThoseAfterIt)
{
    // The first two sizes would also suit the old record form.
    for (const size_t size : {800, 1600, 1000})
    {
        const std::string whole = ToBytes(LogRecord(NOON, 1)) + ToBytes(LogRecord(NOON, 2));
        Reload([&] { PutFile(DailyFile(TODAY), whole.substr(0, size)); });
        Add(LogRecord(NOON, 3));
        EXPECT_EQ(IdsOf(Stored()), size == 800 ? std::vector({3}) : std::vector({1, 3})) << size;
    }
}

TEST_F(LogFiles, AFailedAppendTakesBackWhatItWrote)
{
    CXarJovDailyFileWriter writer;
    ASSERT_TRUE(writer.Open(TODAY) && writer.Append(std::array{LogRecord(NOON, 1)}));

    // As on a full disk, some of a batch is in the file when the write fails. Left there, it would come twice.
    CXarJovLogFile file;
    ASSERT_TRUE(file.OpenForUpdate(DailyFilePath(TODAY)) && file.Truncate(sizeof(SXAR_JOV_LOG_ITEM)));
    ASSERT_TRUE(file.WriteAll(BytesOf(LogRecord(NOON, 2))) && file.WriteAll(BytesOf(JOV_LOG_START_MARK)));
    const SXAR_JOV_LOG_ITEM* const unreadable = nullptr;
    EXPECT_FALSE(writer.Append({unreadable, 2}));

    EXPECT_THAT(IdsOf(Stored()), ElementsAre(1));
}

TEST_F(LogFiles, UnwrittenRecordsWaitUpToTheLimitAndArePublishedOnce)
{
    SetDword(REG_JOV_KEY, "OneDayMaxLogCount", 2);
    SetDword(REG_JOV_KEY, "EnableXarJovLog", 1);
    Reload();
    jov_SetAlertOfAllAddresses(true);
    PutFile(DailyFile(20261218), "");
    PutFile(DailyFile(TODAY), "");
    {
        const UniqueHandle held[] = {HoldExclusively(DailyFile(20261218)), HoldExclusively(DailyFile(TODAY))};
        Add(LogRecord(NOON - DAY, 1));
        Add(LogRecord(NOON, 2));
        jovFlushLog();
        Add(LogRecord(NOON, 3));
        Add(LogRecord(NOON + DAY, 4));
        EXPECT_THAT(IdsOf(Stored(20261220)), ElementsAre(4));
    }

    EXPECT_THAT(IdsOf(Stored(20261218)), ElementsAre(1));
    EXPECT_THAT(IdsOf(Stored(TODAY)), ElementsAre(2));
    EXPECT_THAT(IdsOf(Stored(20261220)), ElementsAre(4));
    EXPECT_EQ(CountAlerts(), 4u);
    EXPECT_EQ(std::ranges::count(GetFile("JOV\\XarJov.log"), '\n'), 4);
}

TEST_F(LogFiles, OldFilesAreConvertedAtLoadAndOthersLeftAlone)
{
    const std::string old = OldRecord(NOON, 1) + OldRecord(NOON, 2);
    std::string ofBothSizes;
    while (ofBothSizes.size() < 800 * 233)
        ofBothSizes += ToBytes(LogRecord(NOON, 3));
    const std::string tornNewRecords = (ToBytes(LogRecord(NOON, 4)) + ToBytes(LogRecord(NOON, 5))).substr(0, 1000);
    const std::string untouched[] = {"", ofBothSizes, tornNewRecords};
    Reload([&] {
        PutFile(DailyFile(TODAY), old);
        for (int i = 0; i < 3; ++i)
            PutFile(DailyFile(20261215 + i), untouched[i]);
    });

    SXAR_JOV_LOG_ITEM expected{JOV_LOG_START_MARK, JOV_LOG_INBOUND, 445,    NOON,        0,    0, "192.168.0.1",
                               "10.0.0.9",         "C:\\old.exe",   L"old", IPPROTO_TCP, 0x20, 1, JOV_LOG_END_MARK};
    ASSERT_THAT(IdsOf(Stored()), ElementsAre(1, 2));
    EXPECT_EQ(ToBytes(Stored()[0]), ToBytes(expected));
    EXPECT_EQ(GetFile("JOV\\_JovLog_20261219.dat"), old);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(GetFile(DailyFile(20261215 + i)) == untouched[i]) << i;
}

TEST_F(LogFiles, AnOldFileIsKnownByItsFirstRecordAndLosesOnlyItsTornOne)
{
    // The last two have sizes that suit the newer form as well.
    const struct
    {
        int records;
        size_t tornBytes;
    } cases[] = {{2, 300}, {6, 792}, {233, 0}};
    for (const auto& [records, tornBytes] : cases)
    {
        std::string file;
        std::vector<int> ids;
        for (int id = 1; id <= records; ++id)
        {
            file += OldRecord(NOON, id);
            ids.push_back(id);
        }
        file += OldRecord(NOON, 0).substr(0, tornBytes);
        const LogCapture log;
        Reload([&] {
            DeleteFileA(ClientPath("JOV\\_JovLog_20261219.dat").c_str());
            PutFile(DailyFile(TODAY), file);
        });

        EXPECT_EQ(IdsOf(Stored()), ids) << records;
        EXPECT_TRUE(GetFile("JOV\\_JovLog_20261219.dat") == file) << records;
        const std::string tornLine = FormatText("_convertToNewLogFile - read %d byte, not 800, skip", int(tornBytes));
        EXPECT_TRUE(tornBytes == 0 || log.Has(tornLine)) << records;
    }
}

TEST_F(LogFiles, AFileThatCannotBeConvertedStaysWholeAndItsDaysRecordsWait)
{
    SetDword(REG_JOV_KEY, "EnableXarJovLog", 1);
    const std::string old = OldRecord(NOON, 1) + OldRecord(NOON, 2);
    Reload([&] {
        PutFile(DailyFile(TODAY), old);
        PutFile("JOV\\_JovLog_20261219.dat", "in the way");
    });
    Add(LogRecord(NOON, 3));
    jovFlushLog();
    EXPECT_EQ(GetFile(DailyFile(TODAY)), old);

    Reload();
    Add(LogRecord(NOON, 4));
    jovFlushLog();
    EXPECT_EQ(GetFile(DailyFile(TODAY)), old);

    Reload([] { DeleteFileA(ClientPath("JOV\\_JovLog_20261219.dat").c_str()); });
    EXPECT_THAT(IdsOf(Stored()), ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(std::ranges::count(GetFile("JOV\\XarJov.log"), '\n'), 2);
}

TEST_F(LogFiles, RecordsKeptForTheNextLoadAreStoredOnceWhateverHoldsTheirFile)
{
    const std::string kept = "JOV\\XarJovUnstoredLog.dat";
    constexpr DWORD READ_AND_WRITE = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const struct
    {
        DWORD sharing;
        bool bDayHeldAtSecondUnload;
    } cases[] = {{READ_AND_WRITE, true},
                 {READ_AND_WRITE, false},
                 {READ_AND_WRITE | FILE_SHARE_DELETE, true},
                 {READ_AND_WRITE | FILE_SHARE_DELETE, false}};
    std::vector<int> ids;
    const auto addNext = [&] {
        ids.push_back(static_cast<int>(ids.size()) + 1);
        Add(LogRecord(NOON, static_cast<uint16_t>(ids.back())));
    };
    for (const auto& [sharing, bDayHeldAtSecondUnload] : cases)
    {
        SCOPED_TRACE(
            FormatText("sharing %u, day's file held at the second unload: %d", sharing, bDayHeldAtSecondUnload));
        addNext();
        jovFlushLog();

        // Another program reads the kept records across a load and its unload.
        UniqueHandle day = HoldExclusively(DailyFile(TODAY));
        UniqueHandle reader;
        addNext();
        Reload([&] {
            reader.Reset(
                CreateFileA(ClientPath(kept).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(reader);
        });
        const int keptId = ids.back();
        addNext();
        Reload([&] {
            if (!bDayHeldAtSecondUnload)
                day.Reset();
        });
        day.Reset();

        // Only a file that can go is taken at once; the others' records wait in it.
        const bool bTakenAtOnce = (sharing & FILE_SHARE_DELETE) != 0;
        EXPECT_EQ(std::ranges::count(IdsOf(Stored()), keptId), bTakenAtOnce ? 1 : 0);

        Reload([&] { reader.Reset(); });
        EXPECT_THAT(IdsOf(Stored()), testing::UnorderedElementsAreArray(ids));
        Reload();
        EXPECT_THAT(IdsOf(Stored()), testing::UnorderedElementsAreArray(ids));
        EXPECT_THAT(ListFiles(ClientPath("JOV\\*")), testing::Optional(ElementsAre("JovLog_20261219.dat")));
    }
}

TEST_F(LogFiles, RecordsThatNeitherFileTakesAtAnUnloadWaitUnderAnotherName)
{
    const std::string kept = "JOV\\XarJovUnstoredLog.dat";
    std::vector<int> ids;
    PutFile(DailyFile(TODAY), "");
    for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ}})
    {
        SCOPED_TRACE(FormatText("sharing %u", sharing));
        UniqueHandle held[] = {HoldExclusively(DailyFile(TODAY)),
                               UniqueHandle(CreateFileA(ClientPath(kept).c_str(), GENERIC_READ, sharing, nullptr,
                                                        OPEN_ALWAYS, 0, nullptr))};
        ASSERT_TRUE(held[0] && held[1]);
        ids.push_back(static_cast<int>(ids.size()) + 1);
        Add(LogRecord(NOON, static_cast<uint16_t>(ids.back())));

        Reload([&] {
            for (UniqueHandle& file : held)
                file.Reset();
        });
        EXPECT_THAT(IdsOf(Stored()), ElementsAreArray(ids));
        EXPECT_THAT(ListFiles(ClientPath("JOV\\*")), testing::Optional(ElementsAre("JovLog_20261219.dat")));
    }
}

// Where the child of the next test is killed.
constexpr wchar_t KILL_POINT_VARIABLE[] = L"LOG_TEST_KILL_POINT";
constexpr wchar_t KILL_AFTER_THE_LOAD[] = L"load";
constexpr wchar_t KILL_INSIDE_THE_START[] = L"start";
constexpr wchar_t CHILD_READY_EVENT[] = L"LogTestChildWaitsToBeKilled";

// Runs this program again as a child that loads the module, and kills it by its id once it is where it was told.
void KillChildAt(const wchar_t* killPoint)
{
    const UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, CHILD_READY_EVENT));
    SetEnvironmentVariableW(KILL_POINT_VARIABLE, killPoint);
    wchar_t program[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = QuoteArgument(std::wstring(program)) +
                               L" --gtest_brief=1 --gtest_also_run_disabled_tests --gtest_filter=KilledChild.*";
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(g_seam.CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                      &startup, &child));
    const UniqueHandle process(child.hProcess);
    const UniqueHandle thread(child.hThread);
    const HANDLE waits[] = {ready.Get(), process.Get()};
    const DWORD waited = WaitForMultipleObjects(std::size(waits), waits, FALSE, 60000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the child has ended, or hangs, before it got there";

    const UniqueHandle killer(OpenProcess(PROCESS_TERMINATE, FALSE, child.dwProcessId));
    const bool bKilled = killer && TerminateProcess(killer.Get(), EXIT_FAILURE);
    EXPECT_TRUE(bKilled || waited != WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
}

TEST_F(LogFiles, RecordsTakenBackByAProcessThatDiesAreStoredByTheNextLoad)
{
    constexpr int RECORDS = 2000;
    std::vector<int> ids(RECORDS);
    std::iota(ids.begin(), ids.end(), 1);
    std::string records;
    for (const int id : ids)
        records += ToBytes(LogRecord(NOON, static_cast<uint16_t>(id)));

    const struct
    {
        const char* name;
        const char* file;
        const wchar_t* killPoint;
    } cases[] = {
        {"a taken file left behind", "JOV\\XarJovTakenLog_1_2_3.dat", nullptr},
        {"killed after its load", "JOV\\XarJovUnstoredLog.dat", KILL_AFTER_THE_LOAD},
        {"killed inside its start", "JOV\\XarJovUnstoredLog.dat", KILL_INSIDE_THE_START},
    };
    for (const auto& [name, file, killPoint] : cases)
    {
        SCOPED_TRACE(name);
        Reload([&] {
            DeleteFileA(ClientPath(DailyFile(TODAY)).c_str());
            PutFile(file, records);
            if (killPoint)
                KillChildAt(killPoint);
        });
        EXPECT_EQ(IdsOf(Stored()), ids);
        EXPECT_THAT(ListFiles(ClientPath("JOV\\*")), testing::Optional(ElementsAre("JovLog_20261219.dat")));
    }
}

// The child of the test above. It waits to be killed where the variable says.
TEST(KilledChild, DISABLED_LoadsTheModuleAndWaits)
{
    wchar_t killPoint[16] = L"";
    GetEnvironmentVariableW(KILL_POINT_VARIABLE, killPoint, std::size(killPoint));
    const UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, CHILD_READY_EVENT));
    ASSERT_TRUE(ready);
    const auto waitToBeKilled = [&ready] {
        SetEvent(ready.Get());
        Sleep(INFINITE);
    };

    // The parent's day.
    SetClock(At(20261219, 12));
    ASSERT_EQ(dllInitialize(), JOV_OK);
    if (std::wstring_view(killPoint) == KILL_INSIDE_THE_START)
    {
        // Its first message.
        standin::ResetProbe();
        standin::OnCall("XIPC_SendData", waitToBeKilled);
        jovStartService();
    }
    waitToBeKilled();
}

TEST_F(LogFiles, TheTextLogHasALineForEachRecordWithAddresses)
{
    Add(LogRecord(NOON));
    jovFlushLog();
    EXPECT_FALSE(HasFile("JOV\\XarJov.log"));

    SetDword(REG_JOV_KEY, "EnableXarJovLog", 1);
    SXAR_JOV_LOG_ITEM record = LogRecord(At(TODAY, 8, 5, 9), 7);
    Add(record);
    record.szRemoteAddress[0] = '\0';
    Add(record);
    EXPECT_THAT(Stored(), SizeIs(3));
    EXPECT_EQ(GetFile("JOV\\XarJov.log"),
              "20261219<;>080509<;>192.0.2.10<;>198.51.100.7<;>17<;>8<;>7<;>53<;>1<;>C:\\app.exe<;>message\n");
}

TEST_F(LogFiles, OldFilesAreDeletedByAge)
{
    for (const int date : {19991231, 20261211, 20261212, 20261213, TODAY})
        PutFile(DailyFile(date), "");
    PutFile("JOV\\JovLog_1.dat", "");

    // In 32 bits, the first of these is less than a day.
    for (const uint32_t days : {49711u, UINT32_MAX})
        jovSetLogKeepDay(days);
    EXPECT_TRUE(HasFile(DailyFile(19991231)));

    jovSetLogKeepDay(7);
    EXPECT_FALSE(HasFile(DailyFile(19991231)) || HasFile(DailyFile(20261211)));
    StartLogThread();
    RunMinuteAt(At(TODAY, 23, 30));
    EXPECT_TRUE(HasFile(DailyFile(20261212)));

    RunMinuteAt(At(20261220, 0, 30));
    EXPECT_FALSE(HasFile(DailyFile(20261212)));
    EXPECT_TRUE(HasFile(DailyFile(20261213)) && HasFile("JOV\\JovLog_1.dat"));
}

TEST_F(LogAlerts, CarryTheRecordToTheMonitor)
{
    jov_SetAlertOfAllAddresses(true);
    Add(LogRecord(NOON));
    jovFlushLog();

    const auto alerts = standin::SentCommands(0x401);
    ASSERT_THAT(alerts, SizeIs(1));
    EXPECT_EQ(alerts[0].target, XIPC_TARGET_MONITOR);
    EXPECT_EQ(alerts[0].payload, ToBytes(SXAR_JOV_ALERT{NOON, "198.51.100.7", {}, IPPROTO_UDP, "C:\\app.exe", 53}));
}

TEST_F(LogAlerts, FollowTheAddressThenTheManagerThenTheUser)
{
    const struct
    {
        const char* name;
        bool expected;
        bool ofManager = false;
        bool ofAddress = false;
        bool foreignAddress = false;
        bool inbound = false;
        bool feature = false;
        DWORD allowConfig = 0;
        DWORD mask = 1;
        DWORD setting = 1;
    } cases[] = {
        {"the address says yes", true, false, true},
        {"the address says no", false, true, false},
        {"an unknown address, the manager says yes", true, true, false, true},
        {"an unknown address, the manager says no", false, false, true, true},
        {.name = "inbound", .expected = false, .ofManager = true, .ofAddress = true, .inbound = true, .feature = true},
        {.name = "the user says yes", .expected = true, .feature = true},
        {.name = "the user says no", .expected = false, .feature = true, .setting = 2},
        {.name = "the user is not asked", .expected = false, .feature = true, .mask = 2},
        {.name = "the user has the firewall's own switch", .expected = false, .feature = true, .allowConfig = 1},
        {.name = "the user cannot silence it", .expected = true, .ofAddress = true, .feature = true, .setting = 0},
    };
    for (const auto& test : cases)
    {
        standin::ResetIpc();
        g_lpJovLog->SetAlertEnabled(test.ofManager);
        jov_SetAlertOfAllAddresses(test.ofAddress);
        SetFeature("Allow_Client_Override_Notification_Setting", test.feature);
        SetDword(REG_JOV_KEY, "AllowConfigJOV", test.allowConfig);
        SetDword(REG_MISC_KEY, "CONotifyMask", test.mask);
        SetDword(REG_MISC_KEY, "CONotifySetting", test.setting);

        SXAR_JOV_LOG_ITEM record = LogRecord(NOON);
        record.byDirection = test.inbound ? JOV_LOG_INBOUND : JOV_LOG_OUTBOUND;
        if (test.foreignAddress)
            CopyText(record.szLocalAddress, "192.0.2.1");
        Add(record);
        jovFlushLog();
        EXPECT_EQ(CountAlerts(), test.expected ? 1u : 0u) << test.name;
    }
}

TEST_F(LogAlerts, GoOutInOrderAfterTheLockSoThatACallbackNeverWaitsForTheMonitor)
{
    jov_SetAlertOfAllAddresses(true);
    const UniqueHandle sendHeld(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle sendGoes(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    standin::OnCall("XIPC_SendData", [&] {
        SetEvent(sendHeld.Get());
        WaitForSingleObject(sendGoes.Get(), INFINITE);
    });
    for (const uint16_t port : {1001, 1002})
    {
        SXAR_JOV_LOG_ITEM record = LogRecord(NOON);
        record.wPort = port;
        Add(record);
    }
    std::thread flush(jovFlushLog);
    ASSERT_EQ(WaitForSingleObject(sendHeld.Get(), 30000), WAIT_OBJECT_0);

    std::atomic<bool> bReturned = false;
    std::thread callback([&] {
        SXAR_JOV_ENGINE_EVENT event{.type = JOV_ENGINE_NETWORK_VIRUS, .dir = JOV_ENGINE_OUTBOUND};
        event.connection.source.IPv4 = ntohl(inet_addr(standin::LOCAL_IPV4));
        event.connection.destination.IPv4 = ntohl(inet_addr("198.51.100.7"));
        event.connection.protocol = IPPROTO_UDP;
        event.connection.destinationPort = 1003;
        QelFwCallBack(0, &event);
        bReturned = true;
    });
    EXPECT_TRUE(Eventually([&] { return bReturned.load(); })) << "the callback waits for the monitor";
    SetEvent(sendGoes.Get());
    callback.join();
    flush.join();

    jovFlushLog();
    std::vector<uint32_t> ports;
    for (const standin::SentCommand& alert : standin::SentCommands(IPC_CMD_FW_ALERT.code))
        ports.push_back(alert.PayloadAs<SXAR_JOV_ALERT>().dwPort);
    EXPECT_THAT(ports, ElementsAre(1001, 1002, 1003));
}

TEST_F(LogCounters, AreReportedHourlyUntilAcknowledged)
{
    SetDword(REG_JOV_KEY, "LastReportTime", NOON);
    StartLogThread();
    for (const uint32_t kind : {1, 1, 1, 2, 2, 4, 3})
        Add(LogRecord(NOON), kind);

    RunMinuteAt(NOON + HOUR - 1);
    EXPECT_THAT(ToRecords(GetFile(DailyFile(TODAY))), SizeIs(7));
    RunMinuteAt(NOON + HOUR);
    jovReplyLogCount(1, 5, 0);
    RunMinuteAt(NOON + 2 * HOUR);
    jovReplyLogCount(9, 9, 9);
    RunMinuteAt(NOON + 3 * HOUR);
    RunMinuteAt(NOON + 4 * HOUR);

    EXPECT_THAT(CountReports(),
                ElementsAre(ElementsAre(NOON + HOUR, 3, 2, 1, 3, 2, 1), ElementsAre(NOON + 2 * HOUR, 0, 0, 0, 2, 0, 1),
                            ElementsAre(NOON + 3 * HOUR, 0, 0, 0, 0, 0, 0)));
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastReportTime"), NOON + 4 * HOUR);
}

TEST_F(LogCounters, CountEachEventOnceAcrossRestartsAndReloads)
{
    SetDword(REG_JOV_KEY, "LastReportTime", NOON);
    SetDword(REG_JOV_KEY, "LastCountIDS", 10);
    SetDword(REG_JOV_KEY, "LastCountTotalIDS", 20);
    Add(LogRecord(NOON), JOV_LOG_KIND_IDS);
    StartLogThread();

    SetEvent(g_hExitEvent.Get());
    ASSERT_TRUE(Eventually([] { return GetDword(REG_JOV_KEY, "LastCountTotalNetVir").has_value(); }));
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastCountTotalIDS"), 21u);
    Add(LogRecord(NOON), JOV_LOG_KIND_IDS);
    StartLogThread();
    Add(LogRecord(NOON), JOV_LOG_KIND_IDS);

    // No exit event ends the thread this time.
    g_lpJovLog.Destroy();
    EXPECT_THAT(ToRecords(GetFile(DailyFile(TODAY))), SizeIs(3));
    Reload();
    Reload();
    StartLogThread();
    RunMinuteAt(NOON + HOUR);
    EXPECT_THAT(CountReports(), ElementsAre(ElementsAre(NOON + HOUR, 0, 13, 0, 0, 23, 0)));
}

TEST_F(LogCounters, AnOverdueReportIsSentAtStart)
{
    // In 32 bits, that many milliseconds are less than a second.
    SetDword(REG_JOV_KEY, "LastReportTime", NOON - 4294968);
    SetDword(REG_JOV_KEY, "LastCountFilter", 4);
    SetDword(REG_JOV_KEY, "LastCountTotalFilter", 5);
    StartLogThread();

    EXPECT_THAT(CountReports(), ElementsAre(ElementsAre(NOON, 0, 0, 0, 5, 0, 0)));
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastReportTime"), NOON);
    Reload();
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastCountFilter"), 0u);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastCountTotalFilter"), 5u);
}

TEST_F(LogCounters, AThreadThatHangsInAnAlertDoesNotHangOrSpoilTheEnd)
{
    jov_SetAlertOfAllAddresses(true);
    StartLogThread();
    std::atomic<bool> hangs = false;
    standin::OnCall("XIPC_SendData", [&] {
        hangs = true;
        Sleep(INFINITE);
    });
    Add(LogRecord(NOON, 1));
    Add(LogRecord(NOON, 2));
    BeginMinuteAt(NOON + MINUTE);
    ASSERT_TRUE(Eventually([&] { return hangs.load(); }));

    g_seam.WaitForSingleObject = DoNotWait;
    dllFinalize();
    EXPECT_THAT(IdsOf(ToRecords(GetFile(DailyFile(TODAY)))), ElementsAre(1, 2));
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastCountTotalFilter"), 2u);
}

TEST_F(LogThread, ARestartNeitherWaitsForItsWorkNorLosesIt)
{
    const auto restart = [] {
        ResetEvent(g_hExitEvent.Get());
        g_lpJovLog->StartLogManager();
    };
    const auto storesByItself = [&](size_t records) {
        Add(LogRecord(NOON));
        BeginMinuteAt(NOON);
        return Eventually([&] { return GetFile(DailyFile(TODAY)).size() == records * sizeof(SXAR_JOV_LOG_ITEM); });
    };
    jov_SetAlertOfAllAddresses(true);
    SetDword(REG_JOV_KEY, "LastReportTime", NOON);
    StartLogThread();

    static std::atomic<bool> monitorAnswers;
    monitorAnswers = false;
    standin::OnCall("XIPC_SendData", [] { EXPECT_TRUE(Eventually([] { return monitorAnswers.load(); })); });
    ASSERT_TRUE(storesByItself(1));
    SetEvent(g_hExitEvent.Get());
    restart();
    monitorAnswers = true;

    // The thread is caught at any point of its leaving, and every other time there is no stop at all.
    for (size_t records = 2; records < 20; ++records)
    {
        ASSERT_TRUE(storesByItself(records)) << records;
        ASSERT_TRUE(Eventually([&] { return CountAlerts() == records; })) << records;
        if (records % 2 == 0)
            SetEvent(g_hExitEvent.Get());
        Sleep(records / 4);
        restart();
    }
}

} // namespace
