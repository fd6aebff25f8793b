// The main road, from a delivered pack to the engine's verdicts.
#include "base/jov_state.h"
#include "common/client_keys.h"
#include "core/jov_enableprofile.h"
#include "core/jov_policydata.h"
#include "standins/libvantok/adapter_control.h"
#include "standins/policyfiles/profile_set.h"
#include "tests/support/service_fixture.h"

#include <numeric>
#include <thread>

namespace
{

constexpr char WEB_IN[] = "in tcp 198.51.100.7 80";
constexpr char WEB_IN_V6[] = "in tcp 2001:db8::7 80";
constexpr char WEB_OUT[] = "out tcp 198.51.100.7 80";
constexpr char ALLOW_WEB[] = "Name=Web; Action=allow; Direction=in; Protocol=tcp; Ports=80";

constexpr uint32_t PROFILE_APPLIED = 0x114;
constexpr uint32_t POLICY_STATE = 0x202;
constexpr uint32_t STATUS_CHANGED = 0x402;

std::vector<uint32_t> SelectedPolicies()
{
    std::vector<uint32_t> policies;
    sockaddr_storage address;
    // The number of policies found so far is the index of the next address, so the loop ends at
    // the first index that is refused. Addresses with the same policy each keep their entry.
    for (uint32_t id, privilege; jovGetPolicyId(policies.size(), &address, &id, &privilege) == JOV_OK;)
        policies.push_back(id);
    return policies;
}

std::tuple<uint32_t, int, int> LastPolicyState()
{
    // Needs at least one such command to have been sent, since back() has no meaning on an empty
    // list. The tuple holds the policy's id, then the firewall's state, then that of the IDS.
    const auto state = standin::SentCommands(POLICY_STATE).back().PayloadAs<SXAR_JOV_POLICY_STATE>();
    return {state.dwPolicyID, state.wJOVStatus, state.wIDSStatus};
}

// Level high, and one exception that allows inbound TCP to port 80.
struct PolicyBlock
{
    // The header and the exception lie one behind the other, because Push hands over the object
    // itself as the bytes of the block. Another data member or a virtual function would change
    // what the service receives.
    JovPolicyHeader header{.policyId = 1, .securityLevel = 1};
    JovExceptionRecord exception{.name = L"Pushed",
                                 .action = 2,
                                 .directions = 1,
                                 .portCount = 1,
                                 .portType = 3,
                                 .protocol = 2,
                                 .ports = {80},
                                 .addressType = 1};

    // True when the service took it.
    bool Push(uint32_t size = sizeof(PolicyBlock)) const
    {
        // Starts at a value that is not success, so a call that leaves it unwritten counts as
        // refused. The return value does not help here: it is JOV_OK for refused blocks too.
        uint32_t failed = 2;
        EXPECT_EQ(jovSetAllPolicyInfo(&failed, this, size), JOV_OK);
        return failed == 0;
    }
};

class Application : public InstalledServiceTest
{
protected:
    // Two addresses, IPv4 first. Tests that depend on the number or order of addresses set other
    // adapters before they start the service.
    Application() { standin::SetAdapters({{.addresses = {standin::LOCAL_IPV4, standin::LOCAL_IPV6}}}); }

    static void AllowLocalConfiguration() { SetDword(REG_JOV_KEY, "AllowConfigJOV", 1); }
};

// Another program keeps a file open, as a scanner or a backup program does, and lets others do no more than
// `sharing` says.
UniqueHandle Hold(const std::string& relativePath, DWORD sharing)
{
    // With a sharing mode of 0 every other attempt to open the file fails until this handle is
    // closed. With FILE_SHARE_READ, readers that tolerate the handle's own read access get
    // through.
    UniqueHandle held(
        CreateFileA(ClientPath(relativePath).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(held) << relativePath;
    return held;
}

// Each of the files that rules are built from narrows what passes, or opens a port of its own.
class HeldFile : public Application
{
protected:
    // Kept together because a test that pushes exceptions has to write this policy back
    // afterwards.
    static inline const struct
    {
        std::string settings;
        std::vector<std::string> exceptions;
    } OFFICE = {"Level=medium",
                {"Action=block; Direction=out; Protocol=tcp; Ports=23",
                 "Action=allow; Direction=in; Protocol=tcp; Ports=445; Address=192.0.2.0/24"}};

    // The port is the visible difference between two applications: the rules show whether the old
    // or the new value was in force when they were built.
    static constexpr DWORD OLD_PORT = 21112, NEW_PORT = 21113;
    static constexpr char DEFAULT_RULES[] = "JOV\\JovDefaultRules.ini";

    // Blocked with every file free: by the default-rule file, the policy's exception, its level, the outbreak order.
    static constexpr const char* BLOCKED[] = {"out tcp 198.51.100.7 22", "out tcp 198.51.100.7 23",
                                              "in tcp 198.51.100.7 445", "in tcp 198.51.100.7 9000",
                                              "in tcp 192.0.2.20 445"};

    HeldFile()
    {
        // The service waits for a held file, and the many rounds of these tests should not spend
        // that time.
        SkipSleeps();
        CreateKey(REG_BROM_KEY);
        // This rule is what blocks the first connection of BLOCKED.
        PutFile(DEFAULT_RULES, "[Exception_1]\r\nDescription=No ssh to one host\r\nDirection=" + LegacyProtected("2") +
                                   "\r\nAction=" + LegacyProtected("1") + "\r\nProtocol=" + LegacyProtected("2") +
                                   "\r\nIPAddressChoice=2\r\nIPAddress1=198.51.100.7\r\nPorts=" +
                                   LegacyProtected("22") + "\r\nPortChoice=3\r\n");
        PutFile("YxOpp.ini", "[DASK_PRODUCT_QUORVEL_ZR]\nEnable=1\nTotalBlockPortNumber=1\n"
                             "BlockPortDirection1=SD_Incoming\nBlockPortProtocol1=TCP\nBlockPortNumber1=139,445\n");
        SetString(REG_SERVER_INFORMATION_KEY, "Local_Path", ClientPath("server"));
        PutFile("server\\xarscan.ini", "[INI_SERVER_SECTION]\nMaster_DomainPort=8080\n");
        PutFile("server\\private\\xarserver.ini", "[YXCSS]\nNOB_INSTALL=1\n");
        PutFile("server\\XrUninst.ini", "[NOB_SSL]\nSSLPort=4444\n");

        // The service starts with the new port just to record its rules, then goes back to the old
        // one. Each test therefore begins with the old port in force and knows both sets of rules.
        SetDword(REG_CLIENT_KEY, "LocalServerPort", NEW_PORT);
        StartWith(OFFICE.settings, OFFICE.exceptions);
        m_changed = RuleTexts();
        SetDword(REG_CLIENT_KEY, "LocalServerPort", OLD_PORT);
        EXPECT_TRUE(Reapply());
        m_inForce = RuleTexts();
        // Makes sure of the starting point: a connection that passed already here would prove
        // nothing later.
        for (const char* connection : BLOCKED)
            EXPECT_TRUE(Blocks(connection));
    }

    // jovApplyProfile answers a failure without a new pack, so one comes that changes no file that rules are built
    // from.
    static bool Reapply()
    {
        DeliverPack({{"KetlJovPolicySet.dat", "set"}});
        return jovApplyProfile() == JOV_OK;
    }

    // The rules and the notice that an application has failed.
    void ExpectRulesInForce() const
    {
        // The exact comparison covers the old port as well. It holds only for the unchanged
        // policy, and the notice can be judged only if standin::ResetIpc was called after the last
        // application that succeeded.
        for (const char* connection : BLOCKED)
            EXPECT_TRUE(Blocks(connection));
        EXPECT_EQ(RuleTexts(), m_inForce);
        EXPECT_THAT(standin::SentCommands(PROFILE_APPLIED), IsEmpty());
    }

    std::vector<std::string> m_inForce; // with the old port
    std::vector<std::string> m_changed; // with the new one
};

} // namespace

// A setting changes while the file is held. A program that lets others read it is no hindrance.
TEST_F(HeldFile, KeepsTheRulesInForceUntilTheNextTriggerFindsItFree)
{
    const std::string policyFile = "JOV\\" + standin::PolicyFileName(1);
    const std::string profileSet = "JOV\\" + std::string(standin::PROFILE_SET_FILE);
    // Seven files, each held in two ways, make fourteen rounds. Every round starts and ends with
    // the old port.
    for (const std::string& file : {policyFile, profileSet, std::string(DEFAULT_RULES), std::string("YxOpp.ini"),
                                    std::string("server\\xarscan.ini"), std::string("server\\private\\xarserver.ini"),
                                    std::string("server\\XrUninst.ini")})
    {
        for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ}})
        {
            SCOPED_TRACE(file + (sharing ? " shared for reading" : " shared with nobody"));
            SetDword(REG_CLIENT_KEY, "LocalServerPort", NEW_PORT);
            // Clears the notice of the application before, which ExpectRulesInForce would
            // otherwise take for one of this round.
            standin::ResetIpc();
            {
                // The handle lives only to the end of this block, so that the next application
                // finds the file free.
                const UniqueHandle held = Hold(file, sharing);
                EXPECT_EQ(Reapply(), sharing != 0);
                if (sharing == 0)
                    ExpectRulesInForce();
                else
                    EXPECT_EQ(RuleTexts(), m_changed);
            }
            // No setting changes between the two applications. The one that failed must not have
            // marked the new port as dealt with.
            EXPECT_TRUE(Reapply());
            EXPECT_EQ(RuleTexts(), m_changed);

            SetDword(REG_CLIENT_KEY, "LocalServerPort", OLD_PORT);
            EXPECT_TRUE(Reapply());
        }
    }
}

// Within about a second of waiting it may be let go; the application then goes on.
TEST_F(HeldFile, IsWaitedForBriefly)
{
    // Static because the lambda for Sleep can capture nothing.
    static UniqueHandle held;
    held = Hold(DEFAULT_RULES, 0);
    // The file is let go during the first wait, so the attempt after it succeeds.
    g_seam.Sleep = [](DWORD) WINAPI { held.Reset(); };
    SetDword(REG_CLIENT_KEY, "LocalServerPort", NEW_PORT);
    EXPECT_TRUE(Reapply());
    EXPECT_EQ(RuleTexts(), m_changed);
    // Shows that the application did wait; otherwise the handle would still be open.
    EXPECT_FALSE(held);

    // Replaces the hook above, so from here on nobody lets the file go during a wait.
    SkipSleeps();
    SetDword(REG_CLIENT_KEY, "LocalServerPort", OLD_PORT);
    held = Hold(DEFAULT_RULES, 0);
    EXPECT_FALSE(Reapply());
    // Released by hand, since a static handle would keep the file locked beyond this test.
    held.Reset();
    const std::vector<DWORD> waits = SkippedSleeps();
    // The time is split into at least two waits that add up to between 500 and 1500 milliseconds,
    // so a file that is freed early is noticed before the end.
    EXPECT_THAT(waits, SizeIs(testing::Ge(2u)));
    EXPECT_THAT(std::accumulate(waits.begin(), waits.end(), 0u), testing::AllOf(testing::Ge(500u), testing::Le(1500u)));
}

// Each trigger of an application meets the held file the same way, and the next one applies what was missed.
TEST_F(HeldFile, FailsEveryKindOfApplication)
{
    const struct
    {
        const char* name;
        std::function<bool()> trigger; // true when it answers success
        bool answersTheApplication;
        // The policy starts with two exceptions. A push adds one, so a refused push and a
        // successful one leave three; four would mean that the refused one had been written after
        // all.
        size_t exceptionsAfterTwo; // a refused push can be made again
    } triggers[] = {
        {"jovApplyProfile", Reapply, true, 2},
        {"jovSetAllPolicyInfo", [] { return PolicyBlock().Push(); }, true, 3},
        // A start answers how the engine started.
        {"a load and a start",
         [] {
             dllFinalize();
             EXPECT_EQ(dllInitialize(), JOV_OK);
             return jovStartService() == JOV_OK;
         },
         false, 2},
    };
    for (const auto& [name, trigger, answersTheApplication, exceptionsAfterTwo] : triggers)
    {
        SCOPED_TRACE(name);
        SetDword(REG_CLIENT_KEY, "LocalServerPort", NEW_PORT);
        standin::ResetIpc();
        {
            const UniqueHandle held = Hold(DEFAULT_RULES, 0);
            // The start succeeds although its application failed, so for it the expected answer is
            // true.
            EXPECT_EQ(trigger(), !answersTheApplication);
            // This holds for the unload and load as well: the engine keeps its rules across them,
            // unlike after jovStopService.
            ExpectRulesInForce();
        }
        EXPECT_TRUE(trigger());
        // The rules are not compared with m_changed, because the pushed exception makes them
        // differ. The new port and the default-rule file are probed one by one instead.
        EXPECT_TRUE(Allows("in tcp 198.51.100.7 21113"));
        EXPECT_TRUE(Blocks("out tcp 198.51.100.7 22"));
        EXPECT_THAT(GetPolicy(1).exceptions, SizeIs(exceptionsAfterTwo));

        // Takes a pushed exception out again, so that the next trigger starts from the rules in
        // m_inForce.
        PutPolicy(1, OFFICE.settings, OFFICE.exceptions);
        SetDword(REG_CLIENT_KEY, "LocalServerPort", OLD_PORT);
        EXPECT_TRUE(Reapply());
        EXPECT_EQ(RuleTexts(), m_inForce);
    }
}

// After a stop the engine holds none of the module's rules, so there are none to keep. A start then applies what it
// can read, which is never wider than nothing, and the next trigger applies the rest once the file is free.
TEST_F(HeldFile, StillAppliesWhatCanBeReadWhenNoRulesAreInForce)
{
    const struct
    {
        // Each list leaves out what the held file itself would block. Without the default rules
        // port 22 is open; without the policy only the default rule and the outbreak order remain.
        std::string file;
        std::vector<const char*> blocked; // as when the file reads as missing
    } cases[] = {
        {DEFAULT_RULES,
         {"out tcp 198.51.100.7 23", "in tcp 198.51.100.7 445", "in tcp 198.51.100.7 9000", "in tcp 192.0.2.20 445"}},
        {"JOV\\" + standin::PolicyFileName(1), {"out tcp 198.51.100.7 22", "in tcp 192.0.2.20 445"}},
    };
    for (const auto& [file, blocked] : cases)
    {
        SCOPED_TRACE(file);
        // Clears the engine first. With rules in force, a held file would mean keeping them
        // instead of applying a part.
        EXPECT_EQ(jovStopService(), JOV_OK);
        {
            const UniqueHandle held = Hold(file, 0);
            EXPECT_EQ(jovStartService(), JOV_OK);
            for (const char* connection : blocked)
                EXPECT_TRUE(Blocks(connection)) << connection;
        }
        EXPECT_TRUE(Reapply());
        for (const char* connection : BLOCKED)
            EXPECT_TRUE(Blocks(connection)) << connection;
    }
}

TEST_F(Application, NewPackReplacesTheRulesAndIsConsumed)
{
    StartWith("Level=high", {ALLOW_WEB});
    EXPECT_TRUE(Allows(WEB_IN));
    // The exception names no address, so it holds for both families.
    EXPECT_TRUE(Allows(WEB_IN_V6));
    EXPECT_TRUE(Blocks(WEB_OUT));
    // An applied pack is deleted, so it is not applied a second time.
    EXPECT_FALSE(HasFile("XarJov6.dat"));
    const std::string firstDigest = GetString(REG_JOV_KEY, "LastPackedProfileMD5").value_or("");
    // An MD5 digest in hexadecimal has 32 digits.
    EXPECT_THAT(firstDigest, SizeIs(32));

    DeliverPolicy("Level=medium");
    EXPECT_EQ(jovApplyProfile(), JOV_OK);
    EXPECT_TRUE(Blocks(WEB_IN));
    EXPECT_TRUE(Allows(WEB_OUT));
    EXPECT_NE(GetString(REG_JOV_KEY, "LastPackedProfileMD5"), firstDigest);

    // Without a pack the call fails, but the policies in the folder are applied all the same.
    PutPolicy(1, "Level=low");
    EXPECT_EQ(jovApplyProfile(), JOV_E_APPLY_PROFILE);
    EXPECT_TRUE(Allows(WEB_IN));

    // What cannot be read as a pack counts as a failure and stays where it is, unlike a pack that
    // was applied.
    PutFile("XarJov6.dat", "no pack");
    EXPECT_EQ(jovApplyProfile(), JOV_E_APPLY_PROFILE);
    EXPECT_TRUE(HasFile("XarJov6.dat"));
}

TEST_F(Application, LocallyChangedPolicySurvivesAPackUnlessThatForcesItsWay)
{
    StartWith("Level=low");
    // The mark makes this the local version. The pack brings Level=low for the same policy, and
    // outbound traffic that remains blocked shows that it was not taken.
    PutPolicy(1, "Level=high; Modified=on");
    DeliverPack({PolicyFile(1, "Level=low"), PolicyFile(2, "Level=low"), {"notes.txt", "x"}});
    EXPECT_EQ(jovApplyProfile(), JOV_OK);
    EXPECT_TRUE(Blocks(WEB_OUT));
    // The protection concerns the single policy: the second one in the same pack is unpacked. A
    // file of an unknown kind is left out without failing the pack.
    EXPECT_TRUE(HasFile("JOV\\" + standin::PolicyFileName(2)));
    EXPECT_FALSE(HasFile("JOV\\notes.txt"));

    // The marker makes the pack's policy win, and its name is matched regardless of case. The
    // entries after the policy do not name plain files within the folder. They are skipped, and
    // the pack still counts as applied.
    DeliverPack({{"forceoverwrite.dat", ""},
                 PolicyFile(1, "Level=low"),
                 {"..\\escaped.dll", "x"},
                 {"../escaped.dll", "x"},
                 {"notes.txt:stream", "x"},
                 {"..", "x"},
                 {"NUL", "x"}});
    EXPECT_EQ(jovApplyProfile(), JOV_OK);
    EXPECT_TRUE(Allows(WEB_OUT));
    // The pack's copy replaces the local one whole, including its mark, so the next pack needs no
    // marker.
    EXPECT_EQ(GetPolicy(1).modified, 0);
    EXPECT_FALSE(HasFile("JOV\\ForceOverwrite.dat"));
    EXPECT_FALSE(HasFile("escaped.dll"));
}

TEST_F(Application, EachAddressGetsThePolicyOfItsProfile)
{
    standin::SetAdapters({{.addresses = {"192.0.2.10", "192.0.2.11", "203.0.113.5"}}});
    DeliverPack({ProfileSetFile({"Policy=1; Address=192.0.2.10", "Policy=2; Address=192.0.2.11"}),
                 PolicyFile(1, "Level=high; IDS=on"), PolicyFile(2, "Level=high; Firewall=off")});
    SetString(REG_CLIENT_KEY, "IP", "192.0.2.11");
    ASSERT_EQ(jovStartService(), JOV_OK);

    // No profile matches the third address, which keeps the policy of the one before.
    EXPECT_THAT(SelectedPolicies(), ElementsAre(1, 2, 2));
    // Verdicts depend on the local address: the first has the level high, the second a policy with
    // the firewall off, so the same connection is blocked at one and passes at the other.
    EXPECT_TRUE(Blocks(WEB_IN));
    EXPECT_TRUE(Allows(WEB_IN + std::string(" local=192.0.2.11")));
    // The id belongs to the registered address, 192.0.2.11. Both states are 1 although its policy
    // has the firewall off, since policy 1 has firewall and IDS on for another address.
    EXPECT_EQ(LastPolicyState(), std::tuple(2u, 1, 1));
    EXPECT_EQ(GetDword(REG_JOV_KEY, "EnableJOV"), 1u);
}

TEST_F(Application, DhcpWorksAlsoWhenAnIPv6AddressComesFirst)
{
    // The reverse of the fixture's order. The DHCP rules must come from the IPv4 address wherever
    // it stands in the list, or the level high would block the ports 67 and 68.
    standin::SetAdapters({{.addresses = {standin::LOCAL_IPV6, standin::LOCAL_IPV4}}});
    StartWith("Level=high");
    EXPECT_TRUE(Allows("out udp 192.0.2.1 67"));
    EXPECT_TRUE(Allows("in udp 192.0.2.1 68"));
}

TEST_F(Application, SubnetBroadcastComesFromTheAdaptersMask)
{
    standin::SetEngineAdapters({{.mac = {2, 0, 0, 0, 0, 1}, .mask = "255.255.255.128"}});
    StartWith("Level=low");
    EXPECT_THAT(RuleTexts(), Contains(HasSubstr("192.0.2.127")));
}

TEST_F(Application, StateGoesToTheServerOnlyFromTheRegisteredAddress)
{
    SetString(REG_CLIENT_KEY, "IP", "203.0.113.5");
    StartWith("Level=high; IDS=on");
    // The notice of an application goes out from any address. Only the policy's state depends on
    // the registered one, which this machine does not have here.
    EXPECT_THAT(standin::SentCommands(PROFILE_APPLIED), SizeIs(1));
    EXPECT_THAT(standin::SentCommands(POLICY_STATE), IsEmpty());

    SetString(REG_CLIENT_KEY, "IP", standin::LOCAL_IPV6);
    DeliverPolicy("Firewall=off; IDS=on");
    jovApplyProfile();
    // Asserted, because LastPolicyState needs a command to read.
    ASSERT_THAT(standin::SentCommands(POLICY_STATE), SizeIs(1));
    // The IDS is reported as off although the policy has it on: with the firewall off neither
    // runs.
    EXPECT_EQ(LastPolicyState(), std::tuple(1u, 0, 0));
    EXPECT_FALSE(standin::GetEngineSwitches().filtering);
    EXPECT_THAT(standin::RuleSets(), IsEmpty());

    jovStopService();
    jovApplyProfile();
    // After a stop no policy is in force, which is reported as id 0.
    EXPECT_EQ(LastPolicyState(), std::tuple(0u, 0, 0));
}

TEST_F(Application, ExitBetweenAddressesActivatesTheTableSoFar)
{
    StartWith("Level=low");
    DeliverPolicy("Level=high", {ALLOW_WEB});
    // Forgets the notice of the start, so that the single one expected below is that of the
    // interrupted application.
    standin::ResetIpc();

    // As the IPv4 address's policy is done; the IPv6 address comes next.
    bool signalled = false;
    // Signals the exit only the first time, after the first address. The event is put back below,
    // so that the module does not go on taking itself for one that is ending.
    standin::OnCall("JOVFreePolicySpace", [&] {
        if (!std::exchange(signalled, true))
            SetEvent(g_hExitEvent.Get());
    });
    jovApplyProfile();
    standin::OnCall("JOVFreePolicySpace", {});
    ResetEvent(g_hExitEvent.Get());

    // The new policy is in force for the address that was finished, in place of the old one with
    // its level low.
    EXPECT_TRUE(Blocks(WEB_OUT));
    EXPECT_TRUE(Allows(WEB_IN));
    EXPECT_THAT(RuleTexts(), Not(Contains(HasSubstr(standin::LOCAL_IPV6))));
    EXPECT_THAT(standin::SentCommands(PROFILE_APPLIED), SizeIs(1));
}

TEST_F(Application, TemporaryBypassIsOpenOnlyWhileTheSetsAreSwapped)
{
    SetDword(REG_JOV_KEY, "EnableTempBypassRule", 1);
    StartWith("Level=high");
    EXPECT_THAT(RuleIndexes(), Not(Contains(65534)));

    bool passedMeanwhile = false;
    // Fetching the exceptions falls between taking the old rules away and activating the new ones.
    // The level high blocks this connection otherwise, so only the bypass can let it through.
    standin::OnCall("JOVFetchAllExceptionsFromPolicyFile", [&] { passedMeanwhile = Allows(WEB_IN); });
    jovApplyProfile();
    EXPECT_TRUE(passedMeanwhile);
    EXPECT_THAT(RuleIndexes(), Not(Contains(65534)));

    SetDword(REG_JOV_KEY, "EnableTempBypassRule", 0);
    // The hook is still in place and overwrites passedMeanwhile, so the value below belongs to
    // this application.
    jovApplyProfile();
    EXPECT_FALSE(passedMeanwhile);
}

TEST_F(Application, SwitchesAreTheUsersOnlyWithThePrivilege)
{
    StartWith("Level=high; IDS=on");
    EXPECT_EQ(jovSetConfig(0, 0, 0), JOV_E_NOT_ALLOWED);
    EXPECT_EQ(jovEnableJov(0), JOV_E_STATE_NOT_CHANGED);
    EXPECT_TRUE(Blocks(WEB_IN));

    AllowLocalConfiguration();
    // Refused for another reason than before: the user now has the privilege, but the firewall is
    // on already.
    EXPECT_EQ(jovEnableJov(1), JOV_E_STATE_NOT_CHANGED);
    EXPECT_EQ(jovEnableJov(0), JOV_OK);
    EXPECT_TRUE(Allows(WEB_IN));

    DeliverPolicy("Level=high; IDS=on; Firewall=off");
    // The user's switches prevail over the delivered policy in both directions: the firewall goes
    // on though the policy has it off, and the IDS goes off though the policy has it on.
    EXPECT_EQ(jovSetConfig(1, 0, 0), JOV_OK);
    EXPECT_TRUE(Blocks(WEB_IN));
    EXPECT_EQ(standin::GetEngineSwitches().idsBits, 0u);

    standin::ResetIpc();
    // Only the alert switch differs from the call before. It is stored, and no application is
    // needed for it.
    EXPECT_EQ(jovSetConfig(1, 0, 1), JOV_OK);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "EnableJOVAlert"), 1u);
    EXPECT_THAT(standin::SentCommands(PROFILE_APPLIED), IsEmpty());

    standin::FailCall("yxJovFwEnable", -77);
    // An error of the engine reaches the caller unchanged.
    EXPECT_EQ(jovEnableJov(0), -77);
}

TEST_F(Application, PushedBlockChangesLevelAndExceptionsAndKeepsTheRest)
{
    StartWith("Level=low; Name=Office; IDS=on");
    PolicyBlock block;
    // One byte short of the exception, and then too short even for the header. Both are refused
    // whole, so the level stays low.
    EXPECT_FALSE(block.Push(sizeof block - 1));
    EXPECT_FALSE(block.Push(4));
    EXPECT_TRUE(Allows(WEB_OUT));

    // Fills the whole field and leaves no terminator. The service has to stop at the field's end,
    // and 127 characters of the name are stored.
    std::ranges::fill(block.exception.name, L'n');
    EXPECT_TRUE(block.Push());
    EXPECT_TRUE(Blocks(WEB_OUT));
    EXPECT_TRUE(Allows(WEB_IN));
    const standin::Policy policy = GetPolicy(1);
    // The block carries neither a name for the policy nor an IDS switch, so both keep the values
    // they had.
    EXPECT_EQ(policy.name, "Office");
    EXPECT_EQ(policy.ids, 1);
    ASSERT_THAT(policy.exceptions, SizeIs(1));
    EXPECT_EQ(policy.exceptions[0].name, std::string(127, 'n'));

    // The count goes far beyond the array in the record. No more than 32 ports are taken, and the
    // push still succeeds.
    block.exception.portCount = 60000;
    EXPECT_TRUE(block.Push());
    EXPECT_THAT(GetPolicy(1).exceptions.back().ports, SizeIs(32));
}

TEST_F(Application, FailedPushIsReportedAndWritesNothing)
{
    StartWith("Level=low; Name=Office");
    // The calls stand for adding the exception, changing the general settings and writing the
    // file. Wherever the push breaks off, the stored policy must be the one from before.
    for (const char* call : {"JOVAddExceptionW", "JOVGetGeneralInformationOfPolicyW", "JOVFlushPolicyContentW"})
    {
        standin::ResetIpc();
        standin::FailCall(call, 5, 1);
        EXPECT_FALSE(PolicyBlock().Push()) << call;
        const standin::Policy policy = GetPolicy(1);
        // 3 is the level low that the service started with; the push would have set 1.
        EXPECT_EQ(policy.level, 3) << call;
        EXPECT_EQ(policy.name, "Office") << call;
        EXPECT_THAT(policy.exceptions, IsEmpty()) << call;
        EXPECT_THAT(standin::SentCommands(PROFILE_APPLIED), IsEmpty()) << call;
    }
}

// The push stops a running application, and then gives up waiting for it or is refused.
TEST_F(Application, PushThatComesToNothingLeavesTheWholePolicyInForce)
{
    StartWith("Level=high", {ALLOW_WEB, "Action=allow; Direction=in; Protocol=tcp; Ports=443"});
    const std::vector<std::string> rules = RuleTexts();

    // `pushing` is true from the start of the push until its thread reaches its wait. `timesOut`
    // chooses how that wait ends.
    static std::atomic<bool> pushing, timesOut;
    g_seam.WaitForSingleObject = [](HANDLE object, DWORD milliseconds) WINAPI {
        // Waits outside a push, and mere looks at an object, behave as usual.
        if (!pushing || milliseconds == 0)
            return WaitForSingleObject(object, milliseconds);
        // Here the flag is up. Let the application run into it.
        pushing = false;
        // The push gets its turn once the application has ended, and is then refused for its size.
        if (!timesOut)
            return WaitForSingleObject(object, INFINITE);
        // Holds the push until the application has given up its policy, and only then reports that
        // the time is over.
        Eventually([] { return standin::CountCalls("JOVFreePolicySpace") != 0; });
        return DWORD{WAIT_TIMEOUT};
    };

    // Between two exceptions, and before the first address.
    for (const auto& [moment, timeout] : {std::pair("JOVFetchAExceptionW", true), {"JOVOpenProfileSetFileA", false}})
    {
        timesOut = timeout;
        std::thread pusher;
        // The counts that the seam and the end of the loop rely on start from zero in each round.
        standin::ForgetCalls();
        standin::OnCall(moment, [&] {
            // The hook runs at every such call, but only the first may start a push. Assigning to
            // a thread that is still joinable would end the program.
            if (pusher.joinable())
                return;
            pushing = true;
            // Nine bytes are too few for a block, so the push fails even when it gets its turn.
            pusher = std::thread([] { EXPECT_FALSE(PolicyBlock().Push(9)); });
            Eventually([] { return !pushing; });
        });
        const LogCapture log;
        jovApplyProfile();
        standin::OnCall(moment, {});
        pusher.join();

        // Proves that the application was really interrupted; otherwise unchanged rules would mean
        // nothing.
        EXPECT_TRUE(log.Has("new policy is coming"));
        EXPECT_EQ(RuleTexts(), rules);
        // An application that was stopped must not touch the engine's switch either.
        EXPECT_EQ(standin::CountCalls("yxJovFwEnable"), 0u);
    }
}

TEST_F(Application, ProgramInTheRegistryResolvesOnceItIsInstalled)
{
    StartWith("Level=high", {"Action=allow; Program=HKLM\\SOFTWARE\\Corvane\\Tool\\Path"});
    EXPECT_EQ(jovResolveRegForAPF(), JOV_E_NOTHING_RESOLVED);
    SetString("SOFTWARE\\Corvane\\Tool", "Path", ClientPath("netsh.exe"));
    // Success means that at least one program was newly resolved. Once an application has used the
    // path, nothing is left to resolve, and the last call says so.
    EXPECT_EQ(jovResolveRegForAPF(), JOV_OK);
    jovApplyProfile();
    EXPECT_EQ(jovResolveRegForAPF(), JOV_E_NOTHING_RESOLVED);
}

TEST_F(Application, UsersProfileAppliesWhileThatUserIsTheOnlyOne)
{
    // The second profile names no user, so it is the fallback whenever the first does not fit.
    DeliverPack({ProfileSetFile({"Policy=2; User=alice", "Policy=1"}), PolicyFile(1, ""), PolicyFile(2, "")});
    ASSERT_EQ(jovStartService(), JOV_OK);

    // The policy selected afterwards, and whether the monitor was told that the firewall's state may have changed.
    const auto after = [](const std::wstring& user) {
        // Counted before the call, so that only a notice caused by it is seen.
        const size_t told = standin::SentCommands(STATUS_CHANGED).size();
        // The size is given in bytes and includes the terminator.
        EXPECT_EQ(user.empty() ? jovLogoff() : jovLogonUser(user.c_str(), (user.size() + 1) * sizeof(wchar_t)), JOV_OK);
        return std::pair(SelectedPolicies().at(0), standin::SentCommands(STATUS_CHANGED).size() > told);
    };
    constexpr wchar_t logoff[] = L"";
    constexpr bool TOLD = true, UNTOLD = false;

    EXPECT_EQ(after(L"alice"), std::pair(2u, UNTOLD));
    EXPECT_EQ(after(L"alice"), std::pair(2u, UNTOLD));
    EXPECT_EQ(after(logoff), std::pair(1u, TOLD));

    // With bob as a second user alice's profile no longer applies. A logoff does not say who left,
    // so policy 1 stays although one user remains. The notice comes with the first logoff and not
    // with the second, even though the policy is the same after both.
    EXPECT_EQ(after(L"alice"), std::pair(2u, UNTOLD));
    EXPECT_EQ(after(L"bob"), std::pair(1u, UNTOLD));
    EXPECT_EQ(after(logoff), std::pair(1u, TOLD));
    EXPECT_EQ(after(logoff), std::pair(1u, UNTOLD));

    // A name of 300 characters fits no profile, but the logon counts, as the notice at the logoff
    // shows.
    EXPECT_EQ(after(std::wstring(300, L'x')), std::pair(1u, UNTOLD));
    EXPECT_EQ(after(logoff), std::pair(1u, TOLD));

    // The size ends the name, not a terminator.
    EXPECT_EQ(jovLogonUser(L"alice and more", 10), JOV_OK);
    EXPECT_EQ(SelectedPolicies().at(0), 2u);
    EXPECT_EQ(after(logoff), std::pair(1u, TOLD));

    // Without profiles for users, logons are counted and nothing else happens.
    PutProfiles({"Policy=1"});
    EXPECT_EQ(after(L"alice"), std::pair(1u, UNTOLD));
    EXPECT_EQ(after(logoff), std::pair(1u, UNTOLD));
}

TEST_F(Application, DumpCountsTheAddresses)
{
    StartWith("");
    // Longer than the dump, so that leftovers would show if the file were overwritten without
    // being emptied.
    PutFile("dump.txt", std::string(100, 'x'));
    EXPECT_EQ(jovDumpConfig(ClientPath("dump.txt").c_str()), JOV_OK);
    // Two addresses, as the fixture has set them.
    EXPECT_EQ(GetFile("dump.txt"), "Total IP: 2\r\n\r\nJOV is not started.\r\n");
    // Dumping changes no rules, and neither does the application without a pack that follows.
    EXPECT_TRUE(Blocks(WEB_IN));
    EXPECT_EQ(jovApplyProfile(), JOV_E_APPLY_PROFILE);
    EXPECT_TRUE(Blocks(WEB_IN));
}
