// The host of ./run, as a program of its own around the real module.
#include "common/child_process.h"
#include "tests/support/client_test.h"

namespace
{

struct Outcome
{
    DWORD exitCode = STILL_ACTIVE;
    std::string output;
};

class Host : public ClientTest
{
protected:
    // Runs of spaces come back as one, so that the widths of the columns do not matter.
    static Outcome RunHost(const std::wstring& arguments)
    {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        const UniqueHandle file(CreateFileA(ClientPath("output.txt").c_str(), GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS, 0, nullptr));
        EXPECT_TRUE(file) << GetLastError();
        const STARTUPINFOW startup{.dwFlags = STARTF_USESTDHANDLES, .hStdOutput = file.Get(), .hStdError = file.Get()};
        ChildProcess host;
        Outcome outcome;
        EXPECT_TRUE(host.Start(L"StandinHost.exe \"" EXAMPLES_FOLDER "\" " + arguments, 0, startup, true));
        host.Wait(INFINITE);
        host.GetExitCode(outcome.exitCode);
        std::ranges::unique_copy(GetFile("output.txt"), std::back_inserter(outcome.output),
                                 [](char left, char right) { return left == ' ' && right == ' '; });
        return outcome;
    }
};

TEST_F(Host, TakesTheExamplesFromInstallationToOutbreak)
{
    const Outcome outcome = RunHost(L"--log");
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.output;
    for (const char* expected : {
             "engine is a stand-in",
             "Start Launch JOV Service",
             " 2001:db8::10 2 Locked down\n",
             " in tcp 192.0.2.0/24 192.0.2.10 445 allow File sharing\n",
             " in tcp 192.0.2.20 445 allowed ",
             " in tcp 198.51.100.7 445 BLOCKED ",
             "browser.exe allowed ",
             "unknown.exe BLOCKED ",
             " out tcp 192.0.2.10 198.51.100.7 23 No telnet\n",
             " in tcp 192.0.2.20 445 BLOCKED 120",
         })
        EXPECT_TRUE(outcome.output.find(expected) != std::string::npos) << expected;
}

TEST_F(Host, RefusesAMalformedFileWithItsNameAndLine)
{
    const struct
    {
        const char* file;
        const char* text;
        const char* message;
    } cases[] = {
        {"Policy2.ini", "[Policy]\r\n\r\n[Exception]\r\nAction=blok\r\n",
         "Policy2.ini:4: Action must be allow, allow+log or block, not \"blok\""},
        {"Policy2.ini", "[Policy]\n; a comment\n[Exception]\nPort=80", "Policy2.ini:4: [Exception] has no key Port"},
        {"Policy2.ini", "[Policy]\n[Exception]\nPorts=80,65536", "Policy2.ini:3: Ports must be"},
        {"Policy2.ini", "[Policy]\n[Exception]\nProtocol=any\nPorts=80", "Policy2.ini:3: Protocol must be"},
        {"Policy2.ini", "[Policy]\nFirewall=#65536", "Policy2.ini:2: Firewall must be # and a number from 0 to 65535"},
        {"Policy2.ini", "[Policy]\n[Exception]\nPortCount=40000",
         "Policy2.ini:3: PortCount must be a number up to 32767"},
        {"XarJovProfile.dat", "\n[Profile]\nPolicy=9", "XarJovProfile.dat:2: there is no Policy9.ini"},
    };
    for (const auto& [file, text, message] : cases)
    {
        PutFile("own\\Policy1.ini", "[Policy]");
        PutFile(std::string("own\\") + file, text);
        const Outcome outcome = RunHost(L"C:\\client\\own");
        EXPECT_EQ(outcome.exitCode, 1u);
        EXPECT_THAT(outcome.output.substr(0, 200), StartsWith(std::string("error: ") + message));
        DeleteFileA((ClientPath("own\\") + file).c_str());
    }
}

} // namespace
