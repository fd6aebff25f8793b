#include "rule_table_fixture.h"

namespace
{

class PolicyExceptions : public RuleTableTest
{
protected:
    static std::vector<std::string> Rules() { return TextsOf(g_sRuleSetIndex.ProfileEx); }
    static std::vector<int> Indexes() { return IndexesOf(g_sRuleSetIndex.ProfileEx); }
};

TEST_F(PolicyExceptions, BeatTheLevelInPolicyOrder)
{
    Apply("Level=medium",
          {"Action=block; Direction=in; Address=198.51.100.66",
           "Action=allow; Direction=in; Protocol=tcp; Ports=80,443",
           "Action=block; Direction=out; Protocol=udp; Ports=6000-6010"},
          {IPV4, IPV6});

    for (const char* allowed : {"in tcp 198.51.100.7 443", "in tcp 2001:db8:1::7 80", "out udp 198.51.100.7 6011",
                                "out tcp 198.51.100.66 6005"})
        EXPECT_TRUE(Allows(allowed));
    for (const char* blocked : {"in tcp 198.51.100.66 443", "in udp 198.51.100.7 443", "in tcp 2001:db8:1::7 81",
                                "out udp 198.51.100.7 6010", "out udp 2001:db8:1::7 6000"})
        EXPECT_TRUE(Blocks(blocked));
}

TEST_F(PolicyExceptions, EachAddressGetsThoseOfItsFamilyUnderIndexesOfItsOwn)
{
    Apply("Level=high",
          {"Protocol=#4; Ports=80", "Action=block; Direction=in; Protocol=icmpv6",
           "Direction=out; Protocol=tcp+udp; Address=10.0.0.1-10.0.0.9",
           "Action=allow+log; Direction=in; Protocol=any; Address=2001:db8:1::/48",
           "Direction=in; Protocol=udp; Address=10.1.0.0/255.255.0.0", "Direction=#0", "Protocol=#6"},
          {IPV4, IPV6});
    EXPECT_THAT(Rules(), ElementsAre("20002 out ipv4 icmp 192.0.2.10 > !192.0.2.10 allow",
                                     "20003 in ipv4 icmp !192.0.2.10 > 192.0.2.10 allow",
                                     "20006 out ipv4 tcp+udp 192.0.2.10 > 10.0.0.1-10.0.0.9 allow",
                                     "20011 in ipv4 udp 10.1.0.0/255.255.0.0 > 192.0.2.10 allow",
                                     "20019 in ipv6 icmpv6 any > 2001:db8::10 block",
                                     "20023 in ipv6 any 2001:db8:1::/48 > 2001:db8::10 allow"));
    EXPECT_EQ(m_exceptionBase, 28);
}

TEST_F(PolicyExceptions, OnlyLoggedOnesReportEventsUnderTheirIndexAndName)
{
    const std::string longName(100, 'n');
    Apply("Level=high", {"Name=Quiet; Action=allow; Direction=out", "Name=Loud; Action=allow+log; Direction=out",
                         "Name=" + longName + "; Action=block; Direction=in"});

    std::vector<std::string> events;
    for (const standin::EngineRule& rule : standin::RulesOf(g_sRuleSetIndex.ProfileEx))
        events.push_back(FormatText("%s/%s/%d", rule.name, rule.message, rule.eventIndex));
    EXPECT_THAT(events, ElementsAre("Quiet//20002", "Loud/ExceptionRuleDrop/20004",
                                    longName.substr(0, 63) + "/ExceptionRuleDrop/20007"));
}

TEST_F(PolicyExceptions, BrokenAddressNeverOpensEveryAddress)
{
    Apply("Level=high",
          {"AddressType=4; Address1=10.0.0.0; Address2=junk", "AddressType=3; Address1=10.0.0.1; Address2=::5",
           "AddressType=2; Address1=junk", "AddressType=9; Address1=10.0.0.1",
           "AddressType=7; Address1=2001:db8::; PrefixLength=256", "AddressType=7; Address1=10.0.0.0; PrefixLength=1"},
          {IPV4, IPV6});
    EXPECT_THAT(Rules(), IsEmpty());
}

TEST_F(PolicyExceptions, LongPortListIsCutAfterAWholePort)
{
    std::string ports = "10000";
    for (int port = 10001; port < 10032; ++port)
        ports += FormatText(",%d", port);

    const LogCapture log;
    Apply("Level=high", {"Direction=in; PortCount=500; Ports=" + ports});
    EXPECT_THAT(Rules(), ElementsAre(EndsWith(",10019,10020 allow")));
    EXPECT_TRUE(log.Has("is too long, dropped: 10021,"));

    EXPECT_EQ(WholePortsWithin("80,443,1", 6), "80,443");
    EXPECT_EQ(WholePortsWithin("80,443", 5), "80");
    EXPECT_EQ(WholePortsWithin("8080,1", 3), "");
}

TEST_F(PolicyExceptions, IndexesNeverWrapAround)
{
    PutPolicy(1, "Level=high", {"Action=block", "Action=allow"});
    const LogCapture log;
    CXarJovRuleTable table(false);
    m_exceptionBase = 45532;
    ApplyPolicy(table, IPV4);
    table.AddExceptionRuleMonitor(m_exceptionBase);
    Activate(table);
    EXPECT_THAT(Indexes(), ElementsAre(65534, 65535));
    EXPECT_TRUE(log.Has("exception rules is exceeded."));
}

TEST_F(PolicyExceptions, ManyArriveWholeInOneSet)
{
    Apply("Level=high", std::vector<std::string>(100, "Protocol=tcp"), {IPV4, IPV6});
    const std::vector<int> indexes = Indexes();
    ASSERT_THAT(indexes, SizeIs(400));
    EXPECT_EQ(indexes.back(), 20401);
    EXPECT_THAT(standin::RuleSets(), SizeIs(4));
}

TEST_F(PolicyExceptions, NoneArriveWhenTheFirstOnesGotNoSet)
{
    PutPolicy(1, "Level=high", std::vector<std::string>(100, "Action=allow"));
    CXarJovRuleTable table(false);
    ApplyPolicy(table, IPV4);
    standin::FailCall("yxJovRulAddRuleSet", -1, 2); // the trusted zone's, and the first try for the exceptions
    Activate(table);
    EXPECT_THAT(Indexes(), IsEmpty());
}

TEST_F(PolicyExceptions, OneThatCannotBeFetchedIsSkipped)
{
    standin::FailCall("JOVFetchAExceptionW", -1, 1);
    Apply("Level=high", {"Direction=in", "Direction=in"});
    EXPECT_THAT(Indexes(), ElementsAre(20005));
}

TEST_F(PolicyExceptions, MailMonitorComesBehindThem)
{
    PutPolicy(1, "Level=medium", {"Action=block; Direction=out; Ports=25"});
    CXarJovRuleTable table(false);
    ApplyPolicy(table, IPV4);
    table.AddExceptionRuleMonitor(m_exceptionBase);
    Activate(table);

    EXPECT_TRUE(Blocks("out tcp 198.51.100.7 25"));
    const std::optional<standin::EngineRule> rule = standin::Judge(ConnectionOf("out tcp 198.51.100.7 993")).rule;
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->Text(), "20004 out any any any > any port 143,993,110,995,25,465 allow");
    EXPECT_EQ(rule->message, "ExceptionRuleMonitor");
}

TEST_F(PolicyExceptions, ProgramLimitsTheRuleOrLeavesItOut)
{
    const std::string missing = "HKLM\\SOFTWARE\\Corvane\\Later\\Path";
    const auto connectionOf = [](const std::string& program) {
        return "out tcp 198.51.100.7 80 program=" + ClientPath("Tools\\" + program);
    };
    for (const char* program : {"a.exe", "b.exe", "c.exe"})
        PutFile(std::string("Tools\\") + program, program);
    SetString("SOFTWARE\\Corvane\\Tool", "Path", ClientPath("Tools\\b.exe"));
    jov_ClearUnresolvedApfReg();
    Apply("Level=high",
          {"Direction=out; Program=" + ClientPath("Tools\\a.exe"), "Program=" + missing, "Program=Q:\\gone.exe",
           "Program=relative.exe", "Direction=out; Program=HKLM\\SOFTWARE\\Corvane\\Tool\\Path"});

    EXPECT_THAT(Indexes(), ElementsAre(20002, 20010));
    EXPECT_TRUE(Allows(connectionOf("a.exe")));
    EXPECT_TRUE(Allows(connectionOf("b.exe")));
    EXPECT_TRUE(Blocks(connectionOf("c.exe")));
    EXPECT_THAT(jov_CopyUnresolvedApfReg(), ElementsAre(std::wstring(missing.begin(), missing.end())));

    // The path is matched with the hash that its file had: another program put there is not let out.
    PutFile("Tools\\a.exe", "another program");
    EXPECT_TRUE(Blocks(connectionOf("a.exe")));
}

TEST_F(PolicyExceptions, HashMatchNamesTheProgramByItsDigestWhereItCan)
{
    SetDword(REG_JOV_KEY, "EnableHashMatch", 1);
    PutFile("tool.exe", "abc");
    Apply("Level=high", {"Direction=out; Program=" + ClientPath("tool.exe"), "Direction=out; Program=C:\\gone.exe"},
          {IPV4, IPV6});

    std::vector<std::string> programs;
    for (const standin::EngineRule& rule : standin::RulesOf(g_sRuleSetIndex.ProfileEx))
        programs.push_back(rule.program);
    const std::string digest = "sha1:a9993e364706816aba3e25717850c26c9cd0d89d";
    EXPECT_THAT(programs, ElementsAre(digest, "C:\\gone.exe (sha1)", digest, "C:\\gone.exe (sha1)"));

    const SXAR_JOV_RULE rule = RecordOf(g_sRuleSetIndex.ProfileEx, 20002);
    EXPECT_TRUE(rule.Access.bCalcHash == 1 && rule.Access.wszAppName[0] == 0);
}

} // namespace
