// Isolation, and the two ways of cutting connections.
#include "common/text.h"
#include "engine/jov_xarjovrixadapter.h"
#include "tests/support/log_fixture.h"

#include <future>

namespace
{

constexpr char ISOLATION_DUMP[] = "temp\\DumpedFilterParams.txt";
constexpr uint32_t QUARANTINE_STATE = 0x209;
constexpr uint32_t QUARANTINE_ALERT = 0x404;

// What the isolation library was told to let through, for the addresses that start so.
std::vector<std::string> Exceptions(const std::string& prefix)
{
    const std::string dump = GetFile(ISOLATION_DUMP);
    std::vector<std::string> lines;
    for (const std::string_view line : SplitText(dump, '\n'))
    {
        // An empty prefix matches every line, so Exceptions("") returns the whole dump, which the
        // tests use to count all exceptions.
        if (line.starts_with(prefix))
            lines.emplace_back(line);
    }
    return lines;
}

std::vector<uint32_t> AnnouncedStates()
{
    // The list is a history in the order of sending: 1 for an isolation, 0 for its lifting. A
    // switch that changes nothing must add no entry.
    std::vector<uint32_t> states;
    for (const standin::SentCommand& command : standin::SentCommands(QUARANTINE_STATE))
        states.push_back(command.PayloadAs<uint32_t>());
    return states;
}

// In the legacy protected form, which passes on what is no cipher text, less its first three characters.
void Publish(const std::string& direction, const std::string& ip, const std::string& portType, const std::string& ports,
             const std::string& protocol)
{
    // This only writes the registry. The order takes effect with the next jovApplyCnq,
    // jovApplyProfile or start, so each caller has to follow up with one of them.
    SetDword(REG_MISC_KEY, "cnqIssue", 1);
    // The xyz stands where three characters get lost, so that what remains begins at the RULE tag.
    SetString(REG_MISC_KEY, "cnqPublish",
              "!CRYPT!xyz<RULE><DIRECTION>" + direction + "</DIRECTION><IP>" + ip + "</IP><PORTTYPE>" + portType +
                  "</PORTTYPE><PORTS>" + ports + "</PORTS><PROTOCOL>" + protocol + "</PROTOCOL></RULE>");
}

using Quarantine = InstalledServiceTest;

} // namespace

TEST_F(Quarantine, IsolatesFromAllButTheServersAndAnnouncesEachSwitchOnce)
{
    // Three settings each name a host. The dump holds addresses, so the names must have been
    // resolved by the time the library gets its exceptions.
    SetString(REG_CLIENT_KEY, "Server", "server.example");
    SetDword(REG_CLIENT_KEY "\\PellowServer", "Registered", 1);
    SetString(REG_CLIENT_KEY "\\PellowServer", "Location", "relay.example");
    SetString(REG_CLIENT_KEY "\\DataLake", "DataLakeLogURL", "https://datalake.example/logs");
    StartWith("Level=low");

    EXPECT_EQ(jovApplyCnq(1), JOV_OK);
    // Asking again for what is in force succeeds but must not be announced again, which the counts
    // at the end of the test verify.
    EXPECT_EQ(jovApplyCnq(1), JOV_OK);
    // Each host gets six lines: ICMPv6, TCP and UDP, each inbound and outbound.
    EXPECT_THAT(Exceptions("::1/"),
                ElementsAre("::1/128 protocol 58 in", "::1/128 protocol 58 out", "::1/128 protocol 6 in",
                            "::1/128 protocol 6 out", "::1/128 protocol 17 in", "::1/128 protocol 17 out"));
    for (const char* host : {"192.0.2.1/255.255.255.255", "2001:db8::1/128", "192.0.2.2/", "192.0.2.3/", "127.0.0.1/"})
        EXPECT_THAT(Exceptions(host), SizeIs(6)) << host;
    // Six hosts with six lines each make 36: the two loopback addresses and four server addresses.
    // One more line would mean that something else was let through.
    EXPECT_THAT(Exceptions(""), SizeIs(36));
    EXPECT_EQ(GetDword(REG_MISC_KEY, "cnqDrv"), 1u);

    // Every value but 1 lifts the isolation.
    EXPECT_EQ(jovApplyCnq(2), JOV_OK);
    EXPECT_FALSE(HasFile(ISOLATION_DUMP));
    EXPECT_EQ(GetDword(REG_MISC_KEY, "cnqDrv"), 0u);
    // Three calls give two entries, because the second isolation was no change. The alert below
    // goes out for the isolation but not for the lifting, hence one.
    EXPECT_THAT(AnnouncedStates(), ElementsAre(1, 0));
    EXPECT_THAT(standin::SentCommands(QUARANTINE_ALERT), SizeIs(1));
}

TEST_F(Quarantine, FailedIsolationIsNeitherRecordedNorAnnounced)
{
    StartWith("Level=low");
    // Each call fails once, so the isolation is abandoned at two different stages: before anything
    // is blocked, and at the blocking itself.
    for (const char* call : {"Init", "Block"})
    {
        standin::FailCall(call, 5, 1);
        // The answer is JOV_OK even though the isolation failed. The failure shows only in the
        // dump, the registry, the commands and the event log.
        EXPECT_EQ(jovApplyCnq(1), JOV_OK);
    }
    // Read before the file is hidden, since the altered copy is built from it.
    const std::string library = GetFile("libDrossel.dll");
    const HiddenFile signedLibrary("libDrossel.dll");
    // Eight bytes at 0x500 give way to the eight letters of "tampered", and the rest resumes at
    // 0x508. Size and offsets stay as they were, so only the content differs.
    PutFile("libDrossel.dll", library.substr(0, 0x500) + "tampered" + library.substr(0x508));
    EXPECT_EQ(jovApplyCnq(1), JOV_OK);

    EXPECT_FALSE(HasFile(ISOLATION_DUMP));
    // The value is absent, not 0: a lifting writes 0, a failed isolation writes nothing.
    EXPECT_EQ(GetDword(REG_MISC_KEY, "cnqDrv"), std::nullopt);
    EXPECT_THAT(AnnouncedStates(), IsEmpty());
    EXPECT_THAT(standin::SentCommands(QUARANTINE_ALERT), IsEmpty());
    // Each is also true of an empty list, so the emptiness has to be ruled out separately.
    EXPECT_THAT(standin::Calls("ReportEventLogEx"),
                AllOf(Not(IsEmpty()), testing::Each(HasSubstr("try again (" + ClientPath("libDrossel.dll") + ")."))));
}

// The switch counts, whether the library's clean-up fails or not. That is tried again at the next lifting or unload.
TEST_F(Quarantine, FailedCleanUpNeitherHidesTheSwitchNorSilencesTheLog)
{
    constexpr int TODAY = 20261219;
    // A fixed clock makes the name of the daily log file predictable for the lambda below.
    SetClock(At(TODAY, 12));
    StartWith("Level=low", {"Name=No telnet; Action=block; Direction=out; Protocol=tcp; Ports=23"});
    // Makes one blocked connection and tells whether it left a record. The verdict is blocked in
    // either case; only the logging differs between isolation and normal running.
    const auto logged = [] {
        EXPECT_TRUE(Blocks("out tcp 198.51.100.7 23"));
        Connect("out tcp 198.51.100.7 23");
        // Records must be on disk before the file is read, or a record still held in memory would
        // look like a silent log.
        g_lpJovLog->FlushLog();
        const std::vector<SXAR_JOV_LOG_ITEM> records = ToRecords(GetFile(DailyFile(TODAY)));
        // The file goes away after each reading, so that the next call sees only records of its
        // own connection.
        DeleteFileA(ClientPath(DailyFile(TODAY)).c_str());
        return !records.empty();
    };
    const auto failNextCleanUp = [] { standin::FailCall("Deinit", 5, 1); };
    EXPECT_EQ(jovApplyCnq(1), JOV_OK);

    failNextCleanUp();
    EXPECT_EQ(jovApplyCnq(0), JOV_OK);
    EXPECT_FALSE(HasFile(ISOLATION_DUMP));
    // The failed clean-up does not hold back the record of the lifting, nor its announcement, nor
    // the return of logging.
    EXPECT_EQ(GetDword(REG_MISC_KEY, "cnqDrv"), 0u);
    EXPECT_THAT(AnnouncedStates(), ElementsAre(1, 0));
    EXPECT_TRUE(logged());

    failNextCleanUp();
    EXPECT_EQ(jovApplyCnq(1), JOV_OK);
    EXPECT_TRUE(HasFile(ISOLATION_DUMP));
    EXPECT_EQ(GetDword(REG_MISC_KEY, "cnqDrv"), 1u);
    EXPECT_THAT(AnnouncedStates(), ElementsAre(1, 0, 1));
    EXPECT_THAT(standin::SentCommands(QUARANTINE_ALERT), SizeIs(2));
    // While the machine is isolated, the blocked connection leaves no record.
    EXPECT_FALSE(logged());

    // This lifting cleans up after the two calls before, and then fails to clean up after itself.
    standin::ForgetCalls();
    // Armed only when Unblock runs, the failure hits the clean-up that follows it and spares those
    // made earlier in the same call.
    standin::OnCall("Unblock", failNextCleanUp);
    EXPECT_EQ(jovApplyCnq(0), JOV_OK);
    standin::OnCall("Unblock", {});
    // Two clean-ups were left over from the calls before, and the third is this lifting's own,
    // which fails.
    EXPECT_EQ(standin::CountCalls("Deinit"), 3u);
    EXPECT_EQ(GetDword(REG_MISC_KEY, "cnqDrv"), 0u);
    EXPECT_TRUE(logged());

    standin::ForgetCalls();
    dllFinalize();
    // Exactly the one clean-up that failed last is made up for at unload.
    EXPECT_EQ(standin::CountCalls("Deinit"), 1u);
}

TEST_F(Quarantine, ExceptionOpensExactlyItsPortsOrNothing)
{
    StartWith("Level=low");
    // A null `opened` means that the exception must not appear at all. Numbers may be hexadecimal
    // or octal: 0x50 is 80 and 010 is 8. A range starting at 0 is raised to start at 1. 65616 is
    // 65536 + 80 and must not wrap round to port 80. In "80,70000" one bad entry voids the whole
    // list, so port 80 stays closed too.
    const struct
    {
        const char* ports;
        const char* opened;
    } cases[] = {
        {"80, 443", "80,443"},    {"0x50,010", "80,8"}, {"1000:2000,22", "1000-2000,22"},
        {"0 - 65535", "1-65535"}, {"65616", nullptr},   {"80,70000", nullptr},
        {"90-80", nullptr},       {"-80", nullptr},     {"0", nullptr},
        {" , ", nullptr},         {"http", nullptr},
    };
    for (const auto& [ports, opened] : cases)
    {
        Publish("outbound", "198.51.100.7", "list", ports, "tcp");
        // The isolation of the case before is still in force, so this also verifies that a changed
        // order replaces the earlier exception.
        jovApplyCnq(1);
        std::vector<std::string> expected;
        if (opened)
            expected.push_back("198.51.100.7/255.255.255.255 protocol 6 out ports " + std::string(opened));
        // The comparison is with the full list, so a stray second line for the address fails as
        // well as a wrong port list.
        EXPECT_EQ(Exceptions("198."), expected) << ports;
    }
}

TEST_F(Quarantine, IssuedOrderIsRenewedByEveryApplication)
{
    // Published before the start, so that the start itself has to carry out the order. The port
    // type ANY outweighs the 80: the lines below end without any ports.
    Publish("ANY", "2001:db8::7", "ANY", "80", "ANY");
    StartWith("Level=low");
    EXPECT_THAT(Exceptions("2001:db8::7/128"),
                ElementsAre(EndsWith(" 6 in"), EndsWith(" 17 in"), EndsWith(" 58 in"), EndsWith(" 6 out"),
                            EndsWith(" 17 out"), EndsWith(" 58 out")));

    // A direction that is not known counts as inbound only, and ICMP for an IPv4 address is
    // protocol 1.
    Publish("sideways", "198.51.100.7", "ANY", "", "ICMP");
    jovApplyProfile();
    EXPECT_THAT(Exceptions("198."), ElementsAre(EndsWith("protocol 1 in")));

    Publish("ANY", "", "ANY", "", "ANY");
    jovApplyProfile();
    // Without an address there is no exception. No server is configured here, so two loopback
    // hosts with six lines each make 12, and the exceptions of both earlier orders are gone.
    EXPECT_THAT(Exceptions(""), SizeIs(12));
}

TEST_F(Quarantine, ExceptionsLeaveTheFirewallWithTheOrder)
{
    constexpr char FROM_EXCEPTED_HOST[] = "in tcp 198.51.100.7 445";
    StartWith("Level=high");
    // Taken before the exception exists, to be compared once the order has been withdrawn.
    const std::vector<std::string> rules = RuleTexts();

    Publish("ANY", "198.51.100.7", "ANY", "", "ANY");
    jovApplyCnq(1);
    EXPECT_TRUE(Allows(FROM_EXCEPTED_HOST));

    // The order is withdrawn in the registry first, then the isolation is lifted, so that the
    // lifting finds no exception left to keep in the firewall.
    SetDword(REG_MISC_KEY, "cnqIssue", 0);
    jovApplyCnq(0);
    EXPECT_TRUE(Blocks(FROM_EXCEPTED_HOST));
    EXPECT_EQ(RuleTexts(), rules);
}

TEST_F(Quarantine, LiftingIsNotUndoneByARenewalUnderWay)
{
    StartWith("Level=low");
    SetDword(REG_MISC_KEY, "cnqIssue", 1);
    jovApplyCnq(1);

    // The lifting gets every chance to overtake the application, which has read the order already.
    std::future<int> lifting;
    // The hook runs inside the application, at the moment of blocking. The lifting needs a thread
    // of its own, which std::launch::async guarantees. The wait is limited because a lifting that
    // is held back until the application ends could never finish while the hook waits for it.
    standin::OnCall("Block", [&] {
        SetDword(REG_MISC_KEY, "cnqIssue", 0);
        lifting = std::async(std::launch::async, jovApplyCnq, 0);
        lifting.wait_for(std::chrono::milliseconds(500));
    });
    jovApplyProfile();
    // The hook refers to locals of this test and must not outlive them.
    standin::OnCall("Block", {});

    EXPECT_EQ(lifting.get(), JOV_OK);
    // The renewal announces nothing, and the lifting comes last whichever way the two threads ran.
    EXPECT_THAT(AnnouncedStates(), ElementsAre(1, 0));
    EXPECT_FALSE(HasFile(ISOLATION_DUMP));
}

TEST_F(Quarantine, AddressesAreRenewedAfterAnIsolationWhenOrdered)
{
    StartWith("Level=low");
    // Drops the commands of the start, so that the count below covers only the isolation.
    ForgetToolRuns();
    SetDword(REG_MISC_KEY, "cnqConnectionTermination", 1);
    jovApplyCnq(1);
    // The commands may still be under way when jovApplyCnq returns, so the test polls for both.
    Eventually([] { return ToolRuns().size() == 2; });
    // Release and renewal share one command line, so the renewal follows the release without
    // another command from the service. IPv4 and IPv6 run separately and in no fixed order.
    EXPECT_THAT(ToolRuns(), UnorderedElementsAre("cmd|/c|ipconfig|/release|&|ipconfig|/renew",
                                                 "cmd|/c|ipconfig|/release6|&|ipconfig|/renew6"));
}

TEST_F(Quarantine, ConnectionsAreCutForOneWindowHoweverOftenItIsAsked)
{
    // The seam takes a plain function, so its lambda can capture nothing and shares state through
    // statics. They are set anew below because they outlive a single run of the test.
    static std::atomic<int> waits;
    static std::atomic<bool> elapsed, leftBeforeTheAdapter;
    waits = 0;
    elapsed = false;
    leftBeforeTheAdapter = false;
    g_seam.WaitForSingleObject = [](HANDLE object, DWORD milliseconds) WINAPI {
        // Only the wait of the connection window is steered. Every other wait goes to the real
        // function.
        if (milliseconds != 30000)
            return WaitForSingleObject(object, milliseconds);
        ++waits;
        // The test ends the window by raising `elapsed`, which is consumed so that the next window
        // does not end at once. A signalled object ends the wait as well.
        Eventually([&] { return elapsed.exchange(false) || WaitForSingleObject(object, 0) == WAIT_OBJECT_0; });
        if (WaitForSingleObject(object, 0) == WAIT_TIMEOUT)
            return DWORD{WAIT_TIMEOUT};

        // Slow to leave, so that a finalisation which does not wait for the thread overtakes it.
        Sleep(300);
        // Records whether the adapter and the exit event still exist when the thread leaves, which
        // they do only if the unload waits for it.
        leftBeforeTheAdapter = g_lpQelAdapter && g_hExitEvent;
        return DWORD{WAIT_OBJECT_0};
    };
    SetDword(REG_MISC_KEY, "JOVPolicyWithConnectionReset", 1);
    SetDword(REG_MISC_KEY, "JOVPolicyWithConnectionResetNotification", 1);
    // One second more than a day. The wait that the seam counts is 30000 milliseconds, so this
    // value is not used and 30 seconds take its place.
    SetDword(REG_MISC_KEY, "JOVPolicyWithConnectionResetDurationInSec", 86401);

    StartWith("Level=low");
    jovApplyProfile();
    EXPECT_TRUE(standin::GetEngineSwitches().quarantine);
    EXPECT_EQ(GetDword(REG_MISC_KEY, "JOVPolicyWithConnectionResetStatus"), 1u);
    EXPECT_THAT(standin::SentCommands(QUARANTINE_ALERT), SizeIs(1));
    elapsed = true;
    EXPECT_TRUE(Eventually([] { return !standin::GetEngineSwitches().quarantine; }));
    // The start and the application both fell into one window: one wait, one alert.
    EXPECT_EQ(waits, 1);

    // A waiter that still waits ends with the module.
    jovTerminateConnection(0);
    // The second window has to be waiting before the unload, or the test would not meet a waiter
    // at all.
    EXPECT_TRUE(Eventually([] { return waits == 2; }));
    standin::ForgetCalls();
    dllFinalize();
    EXPECT_TRUE(leftBeforeTheAdapter);
    // A waiter that is ended by the unload leaves without switching the engine.
    EXPECT_EQ(standin::CountCalls("yxJovFwQuarantineSetEnable"), 0u);
}

TEST_F(Quarantine, CutConcernsOnlyADomainThatHoldsTheWholeList)
{
    StartWith("Level=low");
    SetDword(REG_MISC_KEY, "JOVPolicyWithConnectionResetDurationInSec", 0);
    SetString(REG_CLIENT_KEY, "Domain", "Branch.West");
    // The list is sought in the domain as one piece, regardless of case: "branch" is in
    // Branch.West, "branch,head" is not, though one of its items is. An empty list fits every
    // domain. A reset value of 2 cuts nothing. The expected values alternate, so a refused cut
    // must also find the switch of the case before turned off.
    const struct
    {
        DWORD reset;
        const char* list;
        bool cut;
    } cases[] = {{1, "branch", true}, {1, "branch,head", false}, {1, "", true}, {2, "", false}};
    for (const auto& [reset, list, cut] : cases)
    {
        SetDword(REG_MISC_KEY, "JOVPolicyWithConnectionReset", reset);
        SetString(REG_MISC_KEY, "JOVPolicyWithConnectionResetDomainList", list);
        EXPECT_EQ(jovTerminateConnection(1), JOV_OK);
        EXPECT_EQ(standin::GetEngineSwitches().quarantine, cut) << reset << " " << list;
    }
}
