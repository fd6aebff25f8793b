#include "common/boundary.h"
#include "common/text.h"
#include "tests/support/client_test.h"

using DebugLog = ClientTest;

TEST_F(DebugLog, FilterFollowsTheSharedWord)
{
    const struct
    {
        uint32_t word;
        std::vector<int> passing;
        std::vector<int> dropped;
    } cases[] = {
        {0, {0, 8, 'D', 255}, {}},
        {5, {8, 'D'}, {}},
        {0x10005, {0, 1, 2, 3, 4, 5, 'F', 'E', 'W', 'N', 300}, {6, 7, 8, 'I', 'D'}},
        {0x10008, {6, 7, 'I'}, {8, 'D', 200}},
        {0x1FFFF, {'N', 256, -1}, {0, 2, 'F'}},
    };
    for (const auto& [word, passing, dropped] : cases)
    {
        const standin::LogLevelWord level(word);
        for (const int code : passing)
            EXPECT_TRUE(IsLogLevelEnabled(code)) << word << ", " << code;
        for (const int code : dropped)
            EXPECT_FALSE(IsLogLevelEnabled(code)) << word << ", " << code;
    }
}

TEST_F(DebugLog, MessageHasEightFields)
{
    SetClock(1800000000);
    const LogCapture log;
    const int line = __LINE__ + 1;
    XAR_LOG(LOG_W, "%s %S %d%%", "narrow", std::wstring(L"wide"), 7);

    EXPECT_THAT(log.Messages(),
                ElementsAre(FormatText("LOG_WRITE\t1800000000\t%u\t%u\t87\ttests/common/debug_log_test.cpp\t%d\t"
                                       "[][debug_log_test.exe]narrow wide 7%%",
                                       GetCurrentProcessId(), GetCurrentThreadId(), line)));
}

TEST_F(DebugLog, WideFormatsFollowWindows)
{
    const LogCapture log;
    XAR_LOGW(LOG_D, L"%s %S %I64d", L"wide", "narrow", int64_t{1} << 40);
    EXPECT_THAT(log.Lines(), ElementsAre("wide narrow 1099511627776"));
}

TEST_F(DebugLog, LongLineIsCutAndArrivesWhole)
{
    const LogCapture log;
    XAR_LOG(LOG_D, "%s", std::string(5000, 'x'));
    XAR_LOGW(LOG_D, L"%s", std::wstring(5000, L'x'));

    ASSERT_THAT(log.Messages(), SizeIs(2));
    for (const std::string& message : log.Messages())
        EXPECT_EQ(SplitText(message, '\t').back().size(), 4095u);
}

TEST_F(DebugLog, DroppedLineEvaluatesNothingAndNoLineChangesTheLastError)
{
    int evaluated = 0;
    const auto argument = [&] {
        SetLastError(ERROR_GEN_FAILURE);
        return ++evaluated;
    };
    const standin::LogLevelWord level(LOG_FILTER_ON | 2);
    SetLastError(ERROR_DISK_FULL);
    XAR_LOG(LOG_DEBUG, "%d", argument());
    XAR_LOG(LOG_FATAL, "%d", argument());
    EXPECT_EQ(GetLastError(), DWORD{ERROR_DISK_FULL});
    EXPECT_EQ(evaluated, 1);
}

TEST_F(DebugLog, TracerTellsAMarkedExitFromAnEarlyOne)
{
    const LogCapture log;
    {
        CDebugLogA trace(__FILE__, __LINE__, "marked");
        trace.Log(LOG_INFO, __LINE__, "ret=[%u]", 1u);
        trace.MarkExit(__LINE__);
    }
    {
        const CDebugLogA trace(__FILE__, __LINE__, "early");
    }
    EXPECT_THAT(log.Lines(), ElementsAre(">>> Entering marked", "[marked] ret=[1]", "<<< Exiting marked",
                                         ">>> Entering early", "<<< Implicitly exiting early"));
}

TEST_F(DebugLog, FileReceiverGetsTheLineWithItsSource)
{
    g_debugLogReceivers.file = fopen(ClientPath("debug.log").c_str(), "wb");
    WriteDebugLogW(LOG_D, L"a.cpp", 12, L"hello %d", 5);
    fclose(std::exchange(g_debugLogReceivers.file, nullptr));
    EXPECT_THAT(GetFile("debug.log"), EndsWith("] [][debug_log_test.exe]hello 5 - [a.cpp(12)]\r\n"));
}

TEST_F(DebugLog, BoundaryStopsAndLogsAnException)
{
    const LogCapture log;
    EXPECT_EQ(GuardBoundary("edge", -7, []() -> int { throw std::runtime_error("broken"); }), -7);
    EXPECT_TRUE(log.Has("edge - unhandled exception: broken"));
}

// How often each chunk of a message is refused, in the order in which the chunks go.
std::vector<int> g_refusals;
size_t g_chunksWritten;
int g_writes;

BOOL WINAPI WriteUnlessRefused(HANDLE file, const void* data, DWORD size, DWORD* written, OVERLAPPED* overlapped)
{
    ++g_writes;
    if (g_chunksWritten < g_refusals.size() && g_refusals[g_chunksWritten] > 0)
    {
        --g_refusals[g_chunksWritten];
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return FALSE;
    }
    ++g_chunksWritten;
    return WriteFile(file, data, size, written, overlapped);
}

TEST_F(DebugLog, ChunkRefusedForWantOfResourcesIsTriedFiveTimesMore)
{
    g_seam.WriteFile = WriteUnlessRefused;
    SkipSleeps();
    const LogCapture log;

    // A long line goes in four chunks, and each of them has the five tries to itself.
    const std::string arriving(1800, 'a');
    const std::string lost(1800, 'b');
    const struct
    {
        std::vector<int> refusals;
        std::string line;
        int writes;
    } cases[] = {
        {{5}, "short, arrives", 6},
        {{6}, "short, lost", 6},
        {{5, 5}, arriving, 14},
        {{0, 6}, lost, 7},
    };
    for (const auto& [refusals, line, writes] : cases)
    {
        g_refusals = refusals;
        g_chunksWritten = 0;
        g_writes = 0;
        XAR_LOG(LOG_D, "%s", line);
        EXPECT_EQ(g_writes, writes) << line.substr(0, 20);
    }
    EXPECT_THAT(log.Lines(), ElementsAre("short, arrives", arriving));
    EXPECT_THAT(SkippedSleeps(), ElementsAreArray(std::vector<DWORD>(25, 10)));
}
