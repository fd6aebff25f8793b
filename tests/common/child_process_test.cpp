#include "common/child_process.h"
#include "tests/support/client_test.h"

using Child = ClientTest;

TEST_F(Child, QuotedArgumentsArriveAsTheyWere)
{
    std::wstring commandLine = L"netsh";
    for (const wchar_t* argument : {L"two words", L"ends\\", L"a\" -b \"c", L"a\\\"b", L"mid\\dle", L""})
        commandLine += L" " + QuoteArgument(argument);

    ChildProcess child;
    ASSERT_TRUE(child.Start(commandLine, CREATE_SUSPENDED));
    child.Resume();
    EXPECT_EQ(child.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_THAT(ToolRuns(), ElementsAre("netsh|two words|ends\\|a\" -b \"c|a\\\"b|mid\\dle|"));
}

TEST_F(Child, CapturesMoreOutputThanAnyBufferHolds)
{
    TellTool("cmd", "Output", "0123456789");
    TellTool("cmd", "Repeat", "20000");
    TellTool("cmd", "ExitCode", "0xa0010400");

    ChildProcess child;
    size_t received = 0;
    DWORD exitCode = 0;
    ASSERT_EQ(child.StartCaptured(L"cmd.exe /c x", CREATE_NO_WINDOW, L"\\\\.\\Pipe\\test"), ChildProcess::Started);
    EXPECT_EQ(child.Wait(INFINITE, [&](const std::string& text) { received += text.size(); }), WAIT_OBJECT_0);
    EXPECT_EQ(received, 200000u);
    EXPECT_TRUE(child.GetExitCode(exitCode));
    EXPECT_EQ(exitCode, 0xa0010400);
}
