// The built-in rules, the default-rule file and the quarantine exceptions.
#include "rule_table_fixture.h"

#include "build_settings.h"
#include "common/registry.h"
#include "network/jov_localaddresses.h"
#include "network/jov_serveraddresses.h"
#include "rules/jov_clientlayout.h"
#include "rules/jov_quarantinelist.h"
#include "rules/jov_shallowxml.h"

#include <map>

namespace
{

constexpr int BASE_RULES = 3;
constexpr char UNDECRYPTABLE[] = "!CRYPT!104AB"; // a cipher block cut short

std::string Repeated(const std::string& text, int times)
{
    std::string all;
    while (times-- > 0)
        all += text;
    return all;
}

class TrustedZone : public RuleTableTest
{
protected:
    TrustedZone() { SetDword(REG_CLIENT_KEY, "LocalServerPort", 21112); }

    // What the address gets beyond the base rules, without the indexes, which must follow one another.
    static std::vector<std::string> Zone(const CXarSockAddrStorage& address = IPV4, bool bBlockTrustZone = false)
    {
        CXarJovRuleTable table(false);
        table.InitRuleTable(address, true, bBlockTrustZone);
        Activate(table);

        std::vector<std::string> rules;
        int index = 10200;
        for (const standin::EngineRule& rule : standin::RulesOf(g_sRuleSetIndex.TrustZone))
        {
            EXPECT_EQ(rule.index, ++index);
            if (index > 10200 + BASE_RULES)
                rules.push_back(rule.Text().substr(sizeof "10201"));
        }
        return rules;
    }

    static constexpr char LISTENING_IN[] = "both ipv4 tcp any > 192.0.2.10 port 21112 allow";
    static constexpr char LISTENING_OUT[] = "both ipv4 tcp 192.0.2.10 > any port 21112 allow";
};

TEST_F(TrustedZone, BaseRulesAndTheResetComeOncePerTable)
{
    Apply("Level=low");
    CXarJovRuleTable table(false);
    EXPECT_EQ(table.InitRuleTable(IPV4, true, true), 1);
    EXPECT_EQ(g_sRuleSetIndex.SecurityLevel, 0);
    EXPECT_EQ(table.InitRuleTable(IPV6, true, true), 0);
    EXPECT_EQ(table.InitRuleTable(CXarSockAddrStorage("127.0.0.1"), false, false), R_JOV_FAILED);
    Activate(table);
    EXPECT_THAT(TextsOf(g_sRuleSetIndex.TrustZone),
                ElementsAre("10201 both ipv4 udp any > any port 67,68 allow",
                            "10202 both any tcp+udp any > any port 53 allow",
                            "10203 both ipv4 udp any port 137 > any port 137 allow"));
}

TEST_F(TrustedZone, ServersOfTheOwnFamilyStayReachable)
{
    SetString(REG_CLIENT_KEY, "Server", "server.example");
    SetDword(REG_CLIENT_KEY, "ServerPort", 8080);
    SetDword(REG_CLIENT_KEY "\\PellowServer", "Registered", 1);
    SetString(REG_CLIENT_KEY "\\PellowServer", "Location", "relay.example");
    SetString(REG_CLIENT_KEY "\\DataLake", "DataLakeLogURL", "https://datalake.example:8443/log");

    // Only in the office is the management server looked up again.
    EXPECT_THAT(Zone(), Not(Contains(HasSubstr("8080"))));
    SetDword(REG_CLIENT_KEY "\\Location Awareness Setting", "CurrentLocation", 1);
    EXPECT_THAT(Zone(),
                ElementsAre("both ipv4 tcp 192.0.2.10 > 192.0.2.1 port 8080 allow",
                            "both ipv4 tcp 192.0.2.10 > 192.0.2.2 port 443 allow",
                            "both ipv4 tcp 192.0.2.10 > 192.0.2.3 port 8443 allow", LISTENING_IN, LISTENING_OUT));
    EXPECT_THAT(Zone(IPV6), ElementsAre("both ipv6 tcp 2001:db8::10 > 2001:db8::1 port 8080 allow", HasSubstr("21112"),
                                        HasSubstr("21112")));

    Apply("Level=high", {"Action=block"}, {IPV4, IPV6});
    EXPECT_TRUE(Allows("out tcp 192.0.2.1 8080"));
    EXPECT_TRUE(Allows("in tcp 2001:db8::1 21112"));
    EXPECT_TRUE(Blocks("out tcp 192.0.2.1 22"));
}

TEST_F(TrustedZone, UploadHostsStayReachableOnTheirOwnPort)
{
    static_assert(std::string_view(XARJOV_UPLOAD_INTSTG_SUFFIX) == ".staging.invalid", "see scripts/hosts");
    RegistryKey key;
    key.Create(HKEY_LOCAL_MACHINE, REG_CLIENT_KEY "\\DataLake", KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    key.WriteString("DataLakeFileUploadSite_INTSTG", "files");
    SetString(REG_CLIENT_KEY "\\DataLake", "DataLakeLogURL", "https://datalake.example:8443/log");

    EXPECT_THAT(Zone(),
                ElementsAre("both ipv4 tcp 192.0.2.10 > 192.0.2.3 port 8443 allow",
                            "both ipv4 tcp 192.0.2.10 > 192.0.2.5 port 443 allow", LISTENING_IN, LISTENING_OUT));
    EXPECT_THAT(Zone(IPV6), Contains("both ipv6 tcp 2001:db8::10 > 2001:db8::5 port 443 allow"));

    Apply("Level=high", {"Action=block"}, {IPV4, IPV6});
    EXPECT_TRUE(Allows("out tcp 192.0.2.5 443"));
    EXPECT_TRUE(Allows("out tcp 2001:db8::5 443"));
    EXPECT_TRUE(Blocks("out tcp 192.0.2.5 8443"));
}

TEST_F(TrustedZone, ServerOnThisMachineGetsItsPortsAndNoRuleToItself)
{
    SetString(REG_SERVER_INFORMATION_KEY, "Local_Path", ClientPath("server"));
    PutFile("server\\xarscan.ini", "[INI_SERVER_SECTION]\nMaster_DomainPort=8080\nMaster_EnableSSL=1\n"
                                   "Master_SSLPort=4343\n[INI_CLIENT_SECTION]\nClient_LocalServer_Port=12345\n");
    PutFile("server\\XrUninst.ini", "[NOB_SSL]\nSSLPort=4444\n");
    SetDword(REG_CLIENT_KEY, "ServerPort", 8080);
    SetString(REG_CLIENT_KEY, "Server", "192.0.2.1");
    jov_GetServerIP();
    const std::string serverIn = "both ipv4 tcp any > 192.0.2.10 port 8080,4343 allow";
    const std::string clientsOut = "both ipv4 tcp 192.0.2.10 > !192.0.2.10 port 12345 allow";
    EXPECT_THAT(Zone(), ElementsAre("both ipv4 tcp 192.0.2.10 > 192.0.2.1 port 8080,4343 allow", LISTENING_IN,
                                    LISTENING_OUT, serverIn, clientsOut));

    PutFile("server\\private\\xarserver.ini", "[YXCSS]\nNOB_INSTALL=1\n");
    SetString(REG_CLIENT_KEY, "Server", standin::LOCAL_IPV4);
    jov_GetServerIP();
    g_lpQelAdapter->SetNicInfo(JOV_NIC_AT_START, true);
    jov_GetLocalIpList();
    EXPECT_THAT(Zone(), ElementsAre(LISTENING_IN, LISTENING_OUT, serverIn, clientsOut,
                                    "both ipv4 tcp any > 192.0.2.10 port 4444 allow"));
}

TEST_F(TrustedZone, HostedAgentAddsItsPortsAndPrograms)
{
    const auto programs = [] {
        std::vector<std::string> paths;
        for (const standin::EngineRule& rule : standin::RulesOf(g_sRuleSetIndex.TrustZone))
        {
            if (!rule.program.empty())
                paths.push_back(rule.source + " " + rule.protocol + " " + rule.program);
        }
        return paths;
    };
    SetString(REG_CLIENT_KEY, "Application Path", "C:\\Corvane\\Client\\");
    EXPECT_THAT(Zone(), SizeIs(3));
    EXPECT_THAT(programs(), ElementsAre("192.0.2.10 tcp C:\\Corvane\\Client\\Mervic.exe (sha1)"));

    CreateKey(REG_HOSTED_AGENT_KEY);
    EXPECT_THAT(Zone(),
                ElementsAre(LISTENING_IN, LISTENING_OUT, "both ipv4 tcp 192.0.2.10 > any port 443 allow",
                            "both ipv4 tcp any > any port 61116 allow", "both ipv4 udp any > any port 61117 allow",
                            "both ipv4 udp any > any port 61118 allow", "both ipv4 udp any > any port 61119 allow",
                            testing::_, testing::_, testing::_));
    EXPECT_THAT(programs(), ElementsAre(testing::_, "any tcp C:\\Corvane\\Client\\HostedAgent\\HostedAgent.exe (sha1)",
                                        "any tcp C:\\Corvane\\PelmetSUpdater\\PelmetSUpdater.exe (sha1)"));
}

class DefaultRuleFile : public TrustedZone
{
protected:
    DefaultRuleFile() { CreateKey(REG_BROM_KEY); }

    // A valid section but for `changes`, in which an empty value leaves the key out.
    static std::string Section(int number, const std::map<std::string, std::string>& changes = {})
    {
        std::map<std::string, std::string> keys = changes;
        keys.insert({{"Description", "a rule"},
                     {"Direction", LegacyProtected("1")},
                     {"Action", LegacyProtected("2")},
                     {"Protocol", LegacyProtected("2")},
                     {"IPAddressChoice", "1"},
                     {"Ports", LegacyProtected(std::to_string(number))},
                     {"PortChoice", "3"}});
        std::string text = FormatText("[Exception_%d]\r\n", number);
        for (const auto& [key, value] : keys)
            text += value.empty() ? "" : key + "=" + value + "\r\n";
        return text;
    }

    static std::vector<std::string> RulesFrom(const std::string& file)
    {
        PutFile("JOV\\JovDefaultRules.ini", file);
        std::vector<std::string> rules = Zone();
        std::erase_if(rules, [](const std::string& rule) { return rule == LISTENING_IN || rule == LISTENING_OUT; });
        return rules;
    }
};

TEST_F(DefaultRuleFile, SectionsBecomeRules)
{
    const std::string file =
        Section(1, {{"Direction", LegacyProtected("3")}, {"Ports", LegacyProtected("80, 443")}}) +
        Section(3, {{"Action", LegacyProtected("1")},
                    {"Protocol", LegacyProtected("1")},
                    {"IPAddressChoice", "2"},
                    {"IPAddress1", "10.0.0.1"},
                    {"PortChoice", "1"}}) +
        Section(4, {{"Direction", LegacyProtected("2")},
                    {"Action", LegacyProtected("3")},
                    {"Protocol", LegacyProtected("3")},
                    {"IPAddressChoice", "4"},
                    {"IPAddress1", "10.0.0.0"},
                    {"IPAddress2", "255.0.0.0"}}) +
        Section(20, {{"IPAddressChoice", "3"}, {"IPAddress1", "10.0.0.1"}, {"IPAddress2", "10.0.0.9"}}) + Section(21);
    EXPECT_THAT(RulesFrom(file), ElementsAre("in ipv4 tcp !192.0.2.10 > 192.0.2.10 port 80,443 allow",
                                             "out ipv4 tcp 192.0.2.10 > !192.0.2.10 port 80,443 allow",
                                             "in ipv4 tcp+udp 10.0.0.1 > 192.0.2.10 action-3",
                                             "out ipv4 udp 192.0.2.10 > 10.0.0.0/255.0.0.0 port 4 allow",
                                             "in ipv4 tcp 10.0.0.1-10.0.0.9 > 192.0.2.10 port 20 allow"));

    DeleteKey(REG_BROM_KEY);
    EXPECT_THAT(RulesFrom(file), IsEmpty());
}

// Here as in the policy's exceptions, 1 is TCP and UDP, so 0 is every protocol.
TEST_F(DefaultRuleFile, ProtocolZeroOpensEveryProtocol)
{
    const std::string file = Section(1, {{"Protocol", LegacyProtected("0")},
                                         {"IPAddressChoice", "2"},
                                         {"IPAddress1", "198.51.100.7"},
                                         {"PortChoice", "1"}});
    EXPECT_THAT(RulesFrom(file), ElementsAre("in ipv4 any 198.51.100.7 > 192.0.2.10 allow"));

    Apply("Level=high");
    for (const char* connection : {"in udp 198.51.100.7 5000", "in tcp 198.51.100.7 80", "in icmp 198.51.100.7 8"})
        EXPECT_TRUE(Allows(connection));
    EXPECT_TRUE(Blocks("in udp 198.51.100.8 5000"));
    EXPECT_TRUE(Blocks("out udp 198.51.100.7 5000"));
}

TEST_F(DefaultRuleFile, RangePassesAsTextAndLaterRulesKeepTheirOwnFields)
{
    SetString(REG_CLIENT_KEY, "Application Path", "C:\\Client\\");
    const std::vector<std::string> rules = RulesFrom(Section(1, {{"Action", LegacyProtected("1")},
                                                                 {"Protocol", LegacyProtected("3")},
                                                                 {"Ports", LegacyProtected("5:9")},
                                                                 {"PortChoice", "2"}}));
    ASSERT_THAT(rules,
                ElementsAre(testing::_, AllOf(StartsWith("both ipv4 tcp 192.0.2.10 > any"), HasSubstr("allow"))));

    const SXAR_JOV_RULE_PORT ports = RecordOf(g_sRuleSetIndex.TrustZone, 10206).Access.DstPort;
    EXPECT_EQ(ports.Type, JOV_PORT_RANGE);
    EXPECT_STREQ(ports.szMultiPort, "5:9");
}

TEST_F(DefaultRuleFile, IncompleteSectionIsSkippedButAWrongValueFailsTheFile)
{
    const struct
    {
        const char* key;
        std::string value;
        const char* logged;
        size_t rules;
    } cases[] = {
        {"Description", "", "section with no description", 2},
        {"Direction", "1", "section with invalid direction setting", 2},
        {"Action", "", "section with no action setting", 2},
        {"Ports", "80", "section with invalid port setting", 2},
        {"Direction", LegacyProtected("0"), "Wrong ini setting: direction.", 0},
        {"Action", LegacyProtected("4"), "Wrong ini setting: action.", 0},
        {"Protocol", LegacyProtected("5"), "Wrong ini setting: protocol.", 0},
        {"Protocol", UNDECRYPTABLE, "Wrong ini setting: protocol.", 0},
        {"IPAddressChoice", "", "Wrong ini setting: IPAddressChoice.", 0},
        {"PortChoice", "4", "Wrong ini setting: PortChoice.", 0},
    };
    const LogCapture log;
    for (const auto& [key, value, logged, rules] : cases)
    {
        EXPECT_THAT(RulesFrom(Section(1) + Section(2, {{key, value}}) + Section(3)), SizeIs(rules)) << logged;
        EXPECT_TRUE(log.Has(logged)) << logged;
    }
}

TEST_F(DefaultRuleFile, SectionWithAnUnreadableAddressOrPortOpensNothing)
{
    const std::map<std::string, std::string> cases[] = {
        {{"IPAddressChoice", "4"}, {"IPAddress1", "10.0.0.0"}, {"IPAddress2", "255.0.0.x"}},
        {{"IPAddressChoice", "4"}},
        {{"IPAddressChoice", "3"}, {"IPAddress1", "junk"}, {"IPAddress2", "200.0.0.1"}},
        {{"Ports", LegacyProtected(" ")}},
        {{"Ports", UNDECRYPTABLE}},
        {{"Ports", LegacyProtected(Repeated("9000,", 23) + "8080")}},
    };
    for (const auto& changes : cases)
        EXPECT_THAT(RulesFrom(Section(1, changes) + Section(2)), ElementsAre(EndsWith("port 2 allow")));
}

class QuarantineExceptions : public TrustedZone
{
protected:
    QuarantineExceptions() { SetDword(REG_MISC_KEY, "cnqIssue", 1); }

    static std::string Entry(const std::string& direction, const std::string& ip, const std::string& portType,
                             const std::string& ports, const std::string& protocol, const std::string& name = "RULE")
    {
        const auto element = [](const std::string& tag, const std::string& text) {
            return text == "-" ? "" : "<" + tag + ">" + text + "</" + tag + ">";
        };
        return element(name, element("DIRECTION", direction) + element("IP", ip) + element("PORTTYPE", portType) +
                                 element("PORTS", ports) + element("PROTOCOL", protocol));
    }

    static std::vector<std::string> RulesFrom(const std::string& xml)
    {
        SetString(REG_MISC_KEY, "cnqPublish", LegacyProtected(xml));
        return Zone(IPV4, true);
    }

    const std::string m_good = Entry("INBOUND", "10.0.0.1", "SINGLE", "22", "TCP");
};

TEST_F(QuarantineExceptions, BecomeSilentRulesWhileQuarantineIsOrdered)
{
    const std::string list = Entry("any", "10.0.0.1", "list", "80, 443", "tcp") +
                             Entry("OUTBOUND", "10.0.0.2", "RANGE", "1000:2000", "UDP") +
                             Entry("SIDEWAYS", "10.0.0.3", "ANY", "", "ANY") +
                             Entry("INBOUND", "10.0.0.4", "ANY", "80", "ANY", "FOO");
    EXPECT_THAT(RulesFrom(list), ElementsAre("both ipv4 tcp 10.0.0.1 > 192.0.2.10 port 80,443 allow",
                                             "both ipv4 tcp 192.0.2.10 > 10.0.0.1 port 80,443 allow",
                                             "both ipv4 udp 192.0.2.10 > 10.0.0.2 port 1000-2000 allow",
                                             "both ipv4 any 10.0.0.4 > 192.0.2.10 allow"));
    EXPECT_EQ(standin::RulesOf(g_sRuleSetIndex.TrustZone).back().message, "");

    Apply("Level=high");
    EXPECT_TRUE(Allows("out udp 10.0.0.2 1500"));
    EXPECT_TRUE(Blocks("in udp 10.0.0.2 1500"));

    SetDword(REG_MISC_KEY, "cnqIssue", 2);
    EXPECT_THAT(RulesFrom(list), IsEmpty());
}

TEST_F(QuarantineExceptions, EndWithTheQuarantineAlthoughItsOrderResetsNoRules)
{
    SetString(REG_MISC_KEY, "cnqPublish", LegacyProtected(m_good));
    Apply("Level=high");
    ASSERT_TRUE(Allows("in tcp 10.0.0.1 22"));

    SetDword(REG_MISC_KEY, "cnqIssue", 0);
    CXarJovRuleTable table(false);
    ApplyPolicy(table, IPV4);
    Activate(table);
    EXPECT_TRUE(Blocks("in tcp 10.0.0.1 22"));
    EXPECT_TRUE(Allows("in tcp 10.0.0.1 21112"));
}

TEST_F(QuarantineExceptions, BadEntryIsSkippedAlone)
{
    const std::pair<std::string, const char*> cases[] = {
        {Entry("-", "10.0.0.9", "ANY", "", "TCP"), "Invalid rule direction data."},
        {Entry("ANY", "-", "ANY", "", "TCP"), "Invalid IP data."},
        {Entry("ANY", "10.0.0.9:" + std::string(56, '0'), "ANY", "", "TCP"), "Invalid IP data."},
        {Entry("ANY", "10.0.0.9", "-", "", "TCP"), "Invalid port type data."},
        {Entry("ANY", "10.0.0.9", "ALL", "", "TCP"), "Invalid port type."},
        {Entry("ANY", "10.0.0.9", "ANY", "-", "TCP"), "Invalid port data."},
        {Entry("ANY", "10.0.0.9", "LIST", ",", "TCP"), "Invalid port data."},
        {Entry("ANY", "10.0.0.9", "ANY", "", "-"), "Invalid protocol data."},
        {Entry("ANY", "10.0.0.9", "ANY", "", "GRE"), "Invalid protocol type."},
        {Entry("ANY", "10.0.0.9", "ANY", "", "TCP" + std::string(40, 'P')), "Invalid protocol type."},
    };
    for (const auto& [entry, logged] : cases)
    {
        SetString(REG_MISC_KEY, "cnqPublish", LegacyProtected(m_good + entry + m_good));
        const LogCapture log;
        EXPECT_THAT(ReadQuarantineList(QuarantineListReader::RuleTable).entries, SizeIs(2)) << entry;
        EXPECT_TRUE(log.Has(FormatText("CXarJovRuleTable::InitRuleTable - %s", logged))) << entry;
    }
}

TEST_F(QuarantineExceptions, LongPortTextNeverEndsInsideANumber)
{
    EXPECT_THAT(RulesFrom(Entry("INBOUND", "10.0.0.1", "LIST", Repeated("1000,", 25) + "8080", "TCP")),
                ElementsAre(EndsWith(",1000 allow")));
}

TEST_F(QuarantineExceptions, MalformedOrBottomlessListGivesNone)
{
    EXPECT_THAT(RulesFrom(m_good + "<RULE><IP>"), IsEmpty());
    EXPECT_THAT(RulesFrom("<LIST>" + m_good + "</LIST>"), IsEmpty());

    EXPECT_THAT(RulesFrom(m_good + Repeated("<a>", 20) + Repeated("</a>", 20)), SizeIs(1));
    EXPECT_THAT(RulesFrom(m_good + Repeated("<a>", 3000) + Repeated("</a>", 3000)), IsEmpty());

    // The later ones show closing tags that the parser does not take for such.
    for (const char* level : {"<a>", "<a b='</a>'>", "<a><!--</a>-->", "<a>&#x</a>x41;"})
        EXPECT_TRUE(CShallowXmlDocument(Repeated(level, 200000)).Error()) << level;
}

} // namespace
