// The table's life, the security levels, and the anchor set.
#include "rule_table_fixture.h"

#include "log/jov_xarjovlogmanager.h"

namespace
{

using RuleTable = RuleTableTest;
using SecurityLevel = RuleTableTest;
using AnchorSet = RuleTableTest;

// Leaves the module without its adapter for a scope.
auto WithoutAdapter()
{
    g_lpQelAdapter->FinalizeJov();
    g_lpQelAdapter.Destroy();
    return ScopeExit([] { g_lpQelAdapter.Create(); });
}

TEST_F(SecurityLevel, DecidesEachDirectionInBothFamilies)
{
    const struct
    {
        const char* level;
        bool inbound;
        bool outbound;
    } cases[] = {{"high", false, false}, {"medium", false, true}, {"low", true, true}};
    for (const auto& [level, inbound, outbound] : cases)
    {
        Apply(FormatText("Level=%s", level), {}, {IPV4, IPV6});
        for (const char* traffic : {"tcp 198.51.100.7 445", "udp 2001:db8:1::7 5000", "icmp 198.51.100.7 8"})
        {
            EXPECT_EQ(bool(Allows(FormatText("in %s", traffic))), inbound) << level << " " << traffic;
            EXPECT_EQ(bool(Allows(FormatText("out %s", traffic))), outbound) << level << " " << traffic;
        }
    }
}

TEST_F(SecurityLevel, LowAddsGroupAddressesOncePerTable)
{
    Apply("Level=low", {}, {IPV4, SECOND_IPV4, IPV6});
    EXPECT_THAT(
        TextsOf(g_sRuleSetIndex.SecurityLevel),
        ElementsAre(
            "60001 both ipv4 any !192.0.2.10 > 192.0.2.10 allow", "60002 both ipv4 any 192.0.2.10 > !192.0.2.10 allow",
            "60003 both ipv4 any any > 192.0.2.255 allow", "60004 both ipv4 any any > 224.0.0.0-239.255.255.255 allow",
            "60005 both ipv4 any any > 255.255.255.255 allow", "60006 both ipv4 any !192.0.2.11 > 192.0.2.11 allow",
            "60007 both ipv4 any 192.0.2.11 > !192.0.2.11 allow", "60008 both ipv4 any any > 192.0.2.255 allow",
            "60009 both ipv6 any !2001:db8::10 > 2001:db8::10 allow",
            "60010 both ipv6 any 2001:db8::10 > !2001:db8::10 allow",
            "60011 both ipv6 any any > ff00::-ff15::1:13ff allow"));
}

TEST_F(SecurityLevel, MediumLetsIcmpErrorsInAndReportsItsDrop)
{
    Apply("Level=medium; Flags=2");
    EXPECT_THAT(TextsOf(g_sRuleSetIndex.SecurityLevel),
                ElementsAre("60001 both ipv4 icmp any port 11 > 192.0.2.10 port 0 allow",
                            "60002 both ipv4 icmp any port 3 > 192.0.2.10 port 3 allow",
                            "60003 in ipv4 any any > 192.0.2.10 action-7", "60004 in ipv4 any any > 192.0.2.10 block",
                            "60005 both ipv4 any 192.0.2.10 > !192.0.2.10 allow",
                            "60006 both ipv4 any any > 192.0.2.255 allow",
                            "60007 both ipv4 any any > 224.0.0.0-239.255.255.255 allow"));

    std::vector<std::string> events;
    for (const standin::EngineRule& rule : standin::RulesOf(g_sRuleSetIndex.SecurityLevel))
        events.push_back(FormatText("%s %d", rule.message, rule.eventIndex));
    const std::string accept = "SecurityLevelAccept 0";
    EXPECT_THAT(events,
                ElementsAre(accept, accept, "SecurityLevelAccept 2", "SecurityLevelDrop 2", accept, accept, accept));
}

TEST_F(SecurityLevel, HighQuarantinesWhereTheEngineCan)
{
    Apply("Level=high; Flags=3");
    EXPECT_THAT(
        TextsOf(g_sRuleSetIndex.SecurityLevel),
        ElementsAre("60001 both ipv4 any any > 192.0.2.10 action-6", "60002 both ipv4 any any > 192.0.2.10 action-7",
                    "60003 both ipv4 any any > 192.0.2.10 quarantine", "60004 both ipv4 any 192.0.2.10 > any action-6",
                    "60005 both ipv4 any 192.0.2.10 > any action-7", "60006 both ipv4 any 192.0.2.10 > any block"));

    standin::SetQuarantineSupported(false);
    Apply("Level=high");
    EXPECT_THAT(TextsOf(g_sRuleSetIndex.SecurityLevel), ElementsAre("60001 both ipv4 any any > 192.0.2.10 block",
                                                                    "60002 both ipv4 any 192.0.2.10 > any block"));
}

TEST_F(SecurityLevel, ReplacesTheOldSetEvenWithoutAReset)
{
    Apply("Level=low");
    PutPolicy(1, "Level=high");
    CXarJovRuleTable table(false);
    ApplyPolicy(table, IPV4);
    Activate(table);
    EXPECT_THAT(IndexesOf(g_sRuleSetIndex.SecurityLevel), ElementsAre(60001, 60002));
}

TEST_F(RuleTable, UnreadablePolicyOrLevelGivesTheLowLevel)
{
    PutPolicy(2, "Level=#4; Firewall=off; IDS=on; Alert=on");
    for (const uint32_t policyId : {1, 2})
    {
        CXarJovRuleTable table(false);
        EXPECT_EQ(ApplyPolicy(table, IPV4, policyId) == 0, policyId == 2);
        EXPECT_TRUE(m_switches.firewall && !m_switches.ids && !m_switches.alert);
        Activate(table);
        EXPECT_EQ(DecidingRule("in tcp 198.51.100.7 445"), 60001);
        EXPECT_TRUE(Allows("in tcp 198.51.100.7 445"));
    }
    EXPECT_EQ(standin::CountCalls("JOVFreePolicySpace"), 2u);
}

TEST_F(RuleTable, GivenSwitchesBeatThePolicyAndFirewallOffBuildsNothing)
{
    PutPolicy(1, "Firewall=off; IDS=on");
    CXarJovRuleTable table(false);
    EXPECT_EQ(ApplyPolicy(table, IPV4), 0);
    EXPECT_TRUE(!m_switches.firewall && m_switches.ids);
    table.ActivateRuleSet(false);
    EXPECT_THAT(standin::Calls("yxJovRul"), IsEmpty());

    JovSwitches given{.firewall = true};
    table.ApplyPolicy(IPV4, BROADCAST, 1, false, false, given, true, m_exceptionBase);
    EXPECT_TRUE(given.firewall && !given.ids);
    table.ActivateRuleSet(false);

    // The table remembers a switch that any address had on.
    EXPECT_EQ(table.EnablePolicy({}, false, false), 0);
    EXPECT_TRUE(Blocks("in tcp 198.51.100.7 445"));
    EXPECT_NE(standin::GetEngineSwitches().idsBits, 0u);
}

TEST_F(RuleTable, AddressWithoutFirewallIsOpenedPastTheAnchor)
{
    PutPolicy(1, "Level=high");
    CXarJovRuleTable table(false);
    ApplyPolicy(table, IPV4);
    table.OpenAllPorts(SECOND_IPV4);
    table.OpenAllPorts(IPV6);
    table.SetAnchorRule();
    Activate(table);

    EXPECT_EQ(DecidingRule("out tcp 198.51.100.7 445 local=192.0.2.11"), 16001);
    EXPECT_EQ(DecidingRule("in tcp 198.51.100.7 445 local=192.0.2.11"), 16002);
    EXPECT_EQ(DecidingRule("in udp 2001:db8:1::7 445"), 16004);
    EXPECT_TRUE(Allows("in udp 2001:db8:1::7 445"));
    EXPECT_TRUE(Blocks("in tcp 198.51.100.7 445"));
    EXPECT_EQ(DecidingRule("in tcp 198.51.100.7 445 local=192.0.2.12"), 65535);
}

TEST_F(RuleTable, NewPolicyStopsItBetweenRules)
{
    PutPolicy(1, "Level=high", std::vector<std::string>(5, "Direction=in"));
    standin::OnCall("JOVFetchAExceptionW",
                    [fetched = std::make_shared<int>()] { g_nNewPolicyComing = ++*fetched == 2; });
    CXarJovRuleTable table(false);
    EXPECT_EQ(ApplyPolicy(table, IPV4), 0);
    EXPECT_TRUE(table.WasCutShort());
    EXPECT_EQ(ApplyPolicy(table, IPV6), R_JOV_FAILED);

    CXarJovRuleTable refused(false);
    EXPECT_EQ(ApplyPolicy(refused, IPV4), R_JOV_FAILED);
    EXPECT_TRUE(refused.WasCutShort());
    g_nNewPolicyComing = 0;

    Activate(table);
    EXPECT_EQ(m_exceptionBase, 10);
    EXPECT_THAT(IndexesOf(g_sRuleSetIndex.ProfileEx), ElementsAre(20003, 20005));
    EXPECT_THAT(IndexesOf(g_sRuleSetIndex.SecurityLevel), ElementsAre(60001, 60002));
}

TEST_F(RuleTable, ExitEventStopsItWithoutAskingForMore)
{
    PutPolicy(1, "Level=high", std::vector<std::string>(5, "Direction=in"));
    standin::OnCall("JOVFetchAExceptionW", [] { SetEvent(g_hExitEvent.Get()); });
    CXarJovRuleTable table(false);
    ApplyPolicy(table, IPV4);
    EXPECT_EQ(ApplyPolicy(table, IPV6), R_JOV_FAILED);
    EXPECT_EQ(table.SetAnchorRule(), R_JOV_FAILED);
    EXPECT_FALSE(table.WasCutShort());

    Activate(table);
    EXPECT_THAT(IndexesOf(g_sRuleSetIndex.ProfileEx), ElementsAre(20003));
    EXPECT_THAT(standin::ActiveRuleSets(), ElementsAre(g_sRuleSetIndex.TrustZone, g_sRuleSetIndex.ProfileEx));
}

TEST_F(RuleTable, SwitchesTheEngineOnlyWhenItsStateChangesOrIsInDoubt)
{
    const auto enable = [](bool firewall, bool force = false) {
        standin::ForgetCalls();
        const int result = CXarJovRuleTable(false).EnablePolicy({.firewall = firewall}, force, true);
        return std::pair(result, int(standin::CountCalls("yxJovFwEnable")));
    };
    EXPECT_EQ(enable(false), std::pair(0, 1));
    EXPECT_EQ(enable(false), std::pair(0, 0));
    EXPECT_EQ(enable(false, true), std::pair(0, 1));

    standin::FailCall("yxJovFwEnable", -77, 1);
    EXPECT_EQ(enable(true), std::pair(-77, 1));
    EXPECT_FALSE(g_bEnabledJOVForPolicy);
    EXPECT_EQ(enable(true), std::pair(0, 1));
    EXPECT_EQ(enable(true), std::pair(0, 0));

    // Here the engine does switch, and a later step fails.
    enable(false);
    standin::FailCall("yxJovLocEnableEvent", -78, 1);
    EXPECT_EQ(enable(true), std::pair(-78, 1));
    EXPECT_EQ(enable(false), std::pair(0, 1));
    EXPECT_FALSE(standin::GetEngineSwitches().filtering);
}

TEST_F(RuleTable, UsersOwnAlertSettingBeatsThePolicy)
{
    const auto alerts = [](bool policySays) {
        CXarJovRuleTable(false).EnablePolicy({.alert = policySays}, false, true);
        standin::ResetIpc();
        const SXAR_JOV_LOG_ITEM record{.byDirection = JOV_LOG_OUTBOUND, .dwTime = uint32_t(g_seam.Now())};
        g_lpJovLog->AddJovLog(JOV_LOG_KIND_FILTER, &record);
        g_lpJovLog->FlushLog();
        return !standin::SentCommands(IPC_CMD_FW_ALERT.code).empty();
    };
    CreateDirectoryA(g_szJovPath, nullptr);
    EXPECT_TRUE(alerts(true));
    EXPECT_FALSE(alerts(false));

    SetDword(REG_JOV_KEY, "UserCustomizedAlert", 1);
    EXPECT_FALSE(alerts(true));
    SetDword(REG_JOV_KEY, "EnableJOVAlert", 1);
    EXPECT_TRUE(alerts(false));
}

TEST_F(RuleTable, WithoutAnAdapterItFailsOrMakesItsOwn)
{
    const auto restore = WithoutAdapter();
    CXarJovRuleTable table(false);
    EXPECT_EQ(table.InitRuleTable(IPV4, true, false), R_JOV_FAILED);
    EXPECT_EQ(table.OpenAllPorts(IPV4), R_JOV_FAILED);
    EXPECT_EQ(table.SetAnchorRule(), R_JOV_FAILED);
    EXPECT_EQ(table.EnablePolicy({.firewall = true}, false, true), R_JOV_FAILED);
    EXPECT_EQ(table.ActivateRuleSet(true), 0);
    EXPECT_THAT(standin::RuleSets(), IsEmpty());

    EXPECT_EQ(CXarJovRuleTable(true).InitRuleTable(IPV4, false, false), 0);
    EXPECT_EQ(CXarJovRuleTable(true).EnablePolicy({}, false, true), 0);

    PutPolicy(1, "Level=medium");
    EXPECT_EQ(ApplyPolicy(table, IPV4), 0);
    Activate(table);
    EXPECT_TRUE(Blocks("in tcp 198.51.100.7 445"));
}

TEST_F(AnchorSet, BypassFollowsItsThreeSettings)
{
    const auto anchorsWith = [&](const char* name, DWORD value) {
        SetDword(REG_JOV_KEY, name, value);
        Apply("Level=medium");
        return TextsOf(g_sRuleSetIndex.Anchor);
    };
    const std::string bypass = "65534 both any any any > any allow";
    const std::string anchor = "65535 in any any any > any block";

    EXPECT_THAT(anchorsWith("EnableGlobalJovBypassRule", 1), ElementsAre(bypass, anchor));
    EXPECT_THAT(anchorsWith("EnableBypassRule", 0), ElementsAre(anchor));
    EXPECT_THAT(anchorsWith("EnableTempBypassRule", 1), ElementsAre(anchor));
    EXPECT_THAT(anchorsWith("EnableBypassRule", 1), ElementsAre(bypass, anchor));
    EXPECT_THAT(anchorsWith("EnableBypassRule", 0), ElementsAre(bypass, anchor));
}

TEST_F(AnchorSet, FirstActivationBlocksNothingUntilAllSetsAreThere)
{
    PutPolicy(1, "Level=low");
    CXarJovRuleTable table(false);
    ApplyPolicy(table, IPV4);
    table.SetAnchorRule();
    table.EnablePolicy({}, false, false);

    int looks = 0;
    standin::OnCall("yxJovRulAddRuleSet", [&] { looks += bool(Allows("in tcp 198.51.100.7 445")); });
    table.ActivateRuleSet(true);
    EXPECT_EQ(looks, 3);
    EXPECT_THAT(IndexesOf(g_sRuleSetIndex.Anchor), ElementsAre(65535));
}

TEST_F(AnchorSet, TunnelRulesTakeEveryAddressForm)
{
    SetString(REG_JOV_KEY, "Tunnel",
              "tcp,10.0.0.1:10.0.0.9,,80,;UDP,192.168.1.0/255.255.255.0;;GRE;,10.0.0.1;"
              "Any,,10.1.0.0/16,,1000:2000,more;icmp,255.255.255.255,10.0.0.1/255.255.255.255;");
    Apply("Level=high");
    EXPECT_THAT(TextsOf(g_sRuleSetIndex.Anchor),
                ElementsAre("65000 both ipv4 tcp 10.0.0.1-10.0.0.9 port 80 > any allow",
                            "65001 both ipv4 udp 192.168.1.0/255.255.255.0 > any allow",
                            "65004 both ipv4 any any > 10.1.0.0/16 port 1000-2000 allow",
                            "65005 both ipv4 icmp 255.255.255.255 > 10.0.0.1/255.255.255.255 allow",
                            StartsWith("65535")));
    EXPECT_TRUE(Allows("in udp 192.168.1.5 9 local=192.0.2.99"));
    EXPECT_TRUE(Blocks("in udp 192.168.2.5 9 local=192.0.2.99"));
}

TEST_F(AnchorSet, UnreadableTunnelRuleIsDroppedAndUsesUpItsIndex)
{
    std::vector<std::string> unreadable = {
        "host.example",       "10.0.0.256",  "10.0.0.1z",    "10.0.0.1:",
        ":10.0.0.1",          "10.0.0.0/",   "10.0.0.0/x",   " ",
        "10.0.0.0/8x",        "10.0.0.0/33", "10.0.0.0/256", "10.0.0.0/-1",
        "10.0.0.0/255.x.0.0", ",::1",        ",,, ",         ",,," + std::string(127, '1')};

    // Port texts that an engine might read in part, or as port 0 and so as every port.
    unreadable.push_back("192.0.2.10,198.51.100.9,0x,8443");
    for (const std::string ports : {"80x", "0x50", "65536", "2000-1000", "1-2-3", "80-", ":80"})
        unreadable.push_back(",,," + ports);
    std::string setting;
    for (const std::string& fields : unreadable)
        setting += "TCP," + fields + ";";
    SetString(REG_JOV_KEY, "Tunnel", setting + "UDP");

    const LogCapture log;
    CXarJovRuleTable table(false);
    table.SetAnchorRule();
    EXPECT_EQ(table.SetAnchorRule(), 0); // adds no second copy
    Activate(table);
    EXPECT_THAT(IndexesOf(g_sRuleSetIndex.Anchor), ElementsAre(65000 + unreadable.size(), 65535));
    EXPECT_TRUE(log.Has("[Firewall][Tunnel]Incorrect ip format=[host.example]"));
}

TEST_F(AnchorSet, WithdrawnTunnelRuleLeavesTheEngine)
{
    SetString(REG_JOV_KEY, "Tunnel", "TCP;UDP;ICMP");
    Apply("Level=high");
    SetString(REG_JOV_KEY, "Tunnel", "TCP,junk;UDP");
    Apply("Level=high");
    EXPECT_THAT(IndexesOf(g_sRuleSetIndex.Anchor), ElementsAre(65001, 65535));
}

TEST_F(AnchorSet, TrustedServersAreExemptFromTheVirusScan)
{
    SetString(REG_JOV_KEY, "PymTrustServer", "trusted.example;;nowhere.example;2001:db8::4");
    Apply("Level=medium");
    EXPECT_EQ(g_sRuleSetIndex.Pym, 0);

    SetDword(REG_JOV_KEY, "EnableNVTrustList", 1);
    Apply("Level=medium");
    EXPECT_THAT(IndexesOf(g_sRuleSetIndex.Pym), ElementsAre(1, 2, 3, 4));

    const std::vector<standin::EngineRule> exempt = standin::VirusScanExceptions();
    ASSERT_THAT(exempt, SizeIs(4));
    EXPECT_EQ(exempt[3].source + " > " + exempt[3].destination, "any > 2001:db8::4");

    std::string expected(sizeof(SXAR_JOV_RULE), '\0');
    const std::pair<size_t, uint32_t> words[] = {{0, 1},   {132, 1}, {136, 5}, {144, 2}, {152, 2}, {156, 0xC0000204},
                                                 {192, 1}, {240, 1}, {373, 1}, {506, 3}, {518, 1}, {522, 1},
                                                 {534, 15}};
    for (const auto& [offset, word] : words)
        memcpy(&expected[offset], &word, sizeof word);
    EXPECT_EQ(exempt[0].record, expected.replace(540, 6, "PYMEXP"));
}

} // namespace
