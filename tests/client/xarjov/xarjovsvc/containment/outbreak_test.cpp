/*
 * Checks how an outbreak order changes what the firewall blocks, alone and together with the
 * policy, the firewall switch and a quarantine. A test starts the service with a policy, writes an
 * order to a file and has it applied, then asks whether a connection given as text is blocked or
 * allowed. An application of the policy takes the order's file into account as well, so the two
 * can meet in either sequence. The order's rule set is found through g_sRuleSetIndex.Opp.
 */
#include "core/jov_enableprofile.h"
#include "engine/jov_xarjovrixadapter.h"
#include "standins/libvantok/adapter_control.h"
#include "tests/support/service_fixture.h"

namespace
{

constexpr char SMB_IN[] = "in tcp 198.51.100.7 445";
constexpr char WEB_IN[] = "in tcp 198.51.100.7 80";
constexpr char WEB_OUT[] = "out tcp 198.51.100.7 80";
constexpr uint32_t POLICY_STATE = 0x202;

// Number 1 with SD_Incoming, TCP and 445 gives the lines BlockPortDirection1=SD_Incoming,
// BlockPortProtocol1=TCP and BlockPortNumber1=445. An empty argument leaves its key there without
// a value.
std::string Entry(int number, const std::string& direction, const std::string& protocol, const std::string& ports)
{
    const std::string n = std::to_string(number);
    return "BlockPortDirection" + n + "=" + direction + "\nBlockPortProtocol" + n + "=" + protocol +
           "\nBlockPortNumber" + n + "=" + ports + "\n";
}

const std::string CLOSE_SMB = "Enable=1\nTotalBlockPortNumber=1\n" + Entry(1, "SD_Incoming", "TCP", "445");

void Order(const std::string& keys)
{
    PutFile("YxOpp.ini", "[DASK_PRODUCT_QUORVEL_ZR]\n" + keys);
    EXPECT_EQ(jovApplyOpp(), JOV_OK);
}

std::vector<std::string> OutbreakRules()
{
    // An index of 0 stands for no rule set, which is given as an empty list.
    return g_sRuleSetIndex.Opp ? RuleTexts(g_sRuleSetIndex.Opp) : std::vector<std::string>();
}

// The firewall state that the last policy report gave.
int ReportedFirewall()
{
    const auto reports = standin::SentCommands(POLICY_STATE);
    // The -1 keeps a missing report apart from one that says 0.
    return reports.empty() ? -1 : reports.back().PayloadAs<SXAR_JOV_POLICY_STATE>().wJOVStatus;
}

class Outbreak : public InstalledServiceTest
{
protected:
    Outbreak() { standin::SetAdapters({{.addresses = {standin::LOCAL_IPV4}}}); }
};

} // namespace

TEST_F(Outbreak, OrderBeatsThePolicyUntilItEndsAndThePolicyStaysInForce)
{
    StartWith("Level=high", {"Action=allow; Direction=in; Protocol=tcp; Ports=445"});
    // An order ends in two ways: by Enable=0, or by BlockAllPorts=disable, which wins even though
    // Enable=1 and an entry for port 445 follow it.
    for (const std::string& end : {std::string("Enable=0\n"), "BlockAllPorts=disable\n" + CLOSE_SMB})
    {
        Order(CLOSE_SMB);
        EXPECT_TRUE(Blocks(SMB_IN));
        // The policy has an exception that allows port 445, and applying it again must not undo
        // the order.
        jovApplyProfile();
        EXPECT_TRUE(Blocks(SMB_IN));

        // Drops the calls made so far, so that the count below covers the end of the order alone,
        // which must not switch the firewall on anew.
        standin::ForgetCalls();
        Order(end);
        EXPECT_TRUE(Allows(SMB_IN));
        EXPECT_TRUE(Blocks(WEB_OUT));
        EXPECT_EQ(standin::CountCalls("yxJovFwEnable"), 0u);
    }
}

TEST_F(Outbreak, OrderSwitchesFilteringOnForItselfAndTriesAgainAfterAFailure)
{
    StartWith("Firewall=off");
    // Just the first attempt to switch filtering on fails, and the order blocks nothing. The same
    // order given again must not be taken for one already in force.
    standin::FailCall("yxJovFwEnable", -77, 1);
    Order(CLOSE_SMB);
    EXPECT_TRUE(Allows(SMB_IN));
    Order(CLOSE_SMB);
    EXPECT_TRUE(Blocks(SMB_IN));
    EXPECT_TRUE(Allows(WEB_OUT));

    // Filtering was on for the order's sake only, so it has to go off with it and leave no rule
    // set behind.
    Order("Enable=0\n");
    EXPECT_FALSE(standin::GetEngineSwitches().filtering);
    EXPECT_THAT(standin::RuleSets(), IsEmpty());
}

// With the firewall off, an order brings only its own blocks, whatever comes first. The policy's level would block
// inbound web traffic, and its anchor everything else.
TEST_F(Outbreak, SwitchedOffFirewallKeepsOnlyTheOrdersBlocks)
{
    SetString(REG_CLIENT_KEY, "IP", standin::LOCAL_IPV4);
    const std::function<void()> byUser = [] {
        SetDword(REG_JOV_KEY, "AllowConfigJOV", 1);
        EXPECT_EQ(jovEnableJov(0), JOV_OK);
    };
    const std::function<void()> byPolicy = [] {
        DeliverPolicy("Level=high; Firewall=off");
        EXPECT_EQ(jovApplyProfile(), JOV_OK);
    };
    const std::function<void()> order = [] { Order(CLOSE_SMB); };
    const std::function<void()> end = [] { Order("Enable=0\n"); };
    // Changes the file without calling jovApplyOpp, so that the next application of the policy has
    // to notice the end by itself.
    const std::function<void()> endSeenByApplication = [] {
        PutFile("YxOpp.ini", "[DASK_PRODUCT_QUORVEL_ZR]\nEnable=0\n");
        jovApplyProfile();
    };

    for (const auto& [way, off] : {std::pair("by the user", byUser), {"by the policy", byPolicy}})
    {
        const struct
        {
            const char* name;
            std::vector<std::function<void()>> steps;
            bool ordered;
        } cases[] = {
            {"off, then the order", {off, order}, true},
            {"the order, then off", {order, off}, true},
            {"the order ends while off", {off, order, end}, false},
            {"the order ends while off, seen by an application", {order, off, endSeenByApplication}, false},
        };
        for (const auto& [name, steps, ordered] : cases)
        {
            SCOPED_TRACE(std::string(way) + ": " + name);
            // The registry and the order's file outlast the stopped service, so what the previous
            // case left there is cleared before the next start.
            DeleteValue(REG_JOV_KEY, "AllowConfigJOV");
            DeleteValue(REG_JOV_KEY, "EnableJOV");
            Order("Enable=0\n");
            StartWith("Level=high");
            // Shows that the policy blocks this connection at first, so that allowing it later is
            // an effect of the steps.
            ASSERT_TRUE(Blocks(WEB_IN));
            for (const auto& step : steps)
                step();

            // Nor does the next application bring anything back.
            for (int round = 0; round < 2; ++round)
            {
                EXPECT_EQ(Blocks(SMB_IN), ordered);
                EXPECT_TRUE(Allows(WEB_IN));
                EXPECT_TRUE(Allows(WEB_OUT));
                // The report says 0 even while the order keeps its blocks, as it gives the state
                // of the firewall and not that of the order.
                EXPECT_EQ(ReportedFirewall(), 0);
                if (!ordered)
                {
                    EXPECT_THAT(standin::RuleSets(), IsEmpty());
                }
                jovApplyProfile();
            }
            jovStopService();
        }
    }
}

TEST_F(Outbreak, OrderCountsAgainWhenAQuarantineIsLifted)
{
    StartWith("Level=low");
    Order(CLOSE_SMB);
    // The registry value is changed before each call and agrees with its argument. The policy is
    // applied once during the quarantine, after which the order must still be known.
    SetDword(REG_MISC_KEY, "cnqIssue", 1);
    jovApplyCnq(1);
    jovApplyProfile();

    SetDword(REG_MISC_KEY, "cnqIssue", 0);
    jovApplyCnq(0);
    EXPECT_TRUE(Blocks(SMB_IN));
    EXPECT_TRUE(Allows(WEB_OUT));
}

TEST_F(Outbreak, BlockAllSparesTheServerUnlessTheTrustPortIsNamed)
{
    standin::SetAdapters({{.addresses = {standin::LOCAL_IPV4, standin::LOCAL_IPV6}}});
    SetString(REG_CLIENT_KEY, "Server", "server.example");
    SetDword(REG_CLIENT_KEY, "ServerPort", 8080);
    SetDword(REG_CLIENT_KEY, "LocalServerPort", 21112);
    // The client's own port, seen from the server's side. This is the connection that a block of
    // all ports has to spare.
    constexpr char fromServer[] = "in tcp 192.0.2.1 21112";
    StartWith("Level=low");

    // The direction given here does not narrow the block, as outbound connections are blocked too.
    Order("Enable=1\nBlockAllPorts=TRUE\nBlockAllPortDirection=SD_Incoming\n");
    EXPECT_THAT(RuleIndexes(g_sRuleSetIndex.Opp), ElementsAre(12001, 12002, 12003, 12004));
    for (const char* connection : {SMB_IN, WEB_OUT, "out udp 2001:db8::7 5000"})
        EXPECT_TRUE(Blocks(connection));
    EXPECT_TRUE(Allows(fromServer));

    // Closes the server's connection and nothing else, so port 445, blocked a moment ago, is open
    // again.
    Order("Enable=1\nBlockTrustPort=true\n");
    EXPECT_TRUE(Blocks(fromServer));
    EXPECT_TRUE(Allows(SMB_IN));
    jovApplyProfile();
    EXPECT_TRUE(Blocks(fromServer));
}

TEST_F(Outbreak, EntriesGiveTheirRulesInOrderAndNeverAllPortsByMistake)
{
    StartWith("Level=low");
    // The count is far above the six entries that follow. Entry 1 gives a TCP and an ICMP rule for
    // each direction, with 90:99 written as 90-99. Entry 2 names all three protocols and becomes a
    // single rule for any. Entries 5 and 6 have no usable port, so they give no TCP or UDP rule,
    // which would otherwise close all ports.
    Order("Enable=1\nTotalBlockPortNumber=2000000000\n" + Entry(1, "sd_both", "icmp;tcp", "80, 90:99") +
          Entry(2, "SD_Outgoing", "TCP UDP ICMP", "25") + Entry(3, "", "ICMP", "") + Entry(4, "", "TCP", "1") +
          Entry(5, "SD_Incoming", "TCP,UDP,ICMP", "") + Entry(6, "SD_Incoming", "UDP", " , "));
    EXPECT_THAT(OutbreakRules(),
                ElementsAre("12001 out ipv4 tcp 192.0.2.10 > any port 80,90-99 block",
                            "12002 out ipv4 icmp 192.0.2.10 > any block",
                            "12003 in ipv4 tcp any > 192.0.2.10 port 80,90-99 block",
                            "12004 in ipv4 icmp any > 192.0.2.10 block",
                            "12005 out ipv4 any 192.0.2.10 > any port 25 block",
                            "12006 in ipv4 icmp any > 192.0.2.10 block", "12007 in ipv4 icmp any > 192.0.2.10 block"));
}

TEST_F(Outbreak, LongPortTextIsSplitBetweenItsNumbers)
{
    StartWith("Level=low");
    // A port takes six characters with its comma. The 170 ports up to 10169 fill 1020 of the 1023
    // characters that are read, which leaves three digits of 10170.
    std::string ports;
    for (int port = 10000; port < 10200; ++port)
        ports += std::to_string(port) + ",";
    Order("Enable=1\nTotalBlockPortNumber=1\n" + Entry(1, "SD_Incoming", "TCP", ports));

    // The file's reader takes 1023 characters, which end in the "101" of the 171st port.
    for (int port = 10000; port < 10170; ++port)
        EXPECT_TRUE(Blocks("in tcp 198.51.100.7 " + std::to_string(port)));
    // Ports that would be blocked by mistake if a number were cut in two. The 101 is the rest at
    // the end of the text, which has to be dropped.
    for (const int port : {1, 10, 100, 101, 1000, 1001})
        EXPECT_TRUE(Allows("in tcp 198.51.100.7 " + std::to_string(port)));
}
