#include "base/jov_platform.h"
#include "base/jov_result.h"
#include "common/text.h"
#include "engine/jov_xarjovexceptiontable.h"
#include "engine/jov_xarjovrixadapter.h"
#include "tests/support/service_fixture.h"

namespace
{

constexpr char ANY_CONNECTION[] = "in tcp 198.51.100.7 445";

SXAR_JOV_RULE Rule(uint16_t index, JovAction action = JOV_ACTION_BLOCK, const wchar_t* program = L"")
{
    SXAR_JOV_RULE rule = MakeAccessRule(JOV_L3_ANY, JOV_L4_TCP, JOV_DIRECTION_IN, action);
    rule.wIndex = index;
    CopyText(rule.Access.wszAppName, program);
    return rule;
}

SXAR_JOV_RULE NamedRule(uint16_t number, const std::wstring& name)
{
    SXAR_JOV_RULE rule = Rule(number);
    rule.Access.Event.wRuleIndex = number;
    name.copy(rule.wszName, std::size(rule.wszName));
    return rule;
}

std::wstring NameOf(int number)
{
    wchar_t name[CXarJovExceptionTable::MAX_NAME_LENGTH];
    return g_lpJovExceptionTable->GetExceptionRuleName(number, name, std::size(name)) ? name : L"(none)";
}

std::wstring ProgramOf(uint16_t index)
{
    wchar_t path[MAX_PATH];
    const int result = g_lpQelAdapter->GetExceptionRuleStatus(index, path, std::size(path));
    return result == 0 ? path : std::to_wstring(result);
}

class RuleTransfer : public InstalledServiceTest
{
protected:
    RuleTransfer()
    {
        EXPECT_EQ(adapter.InitializeJov(), 0);
        adapter.EnableJov(true, false);
        standin::ForgetCalls();
    }

    uint16_t AddSet(std::vector<SXAR_JOV_RULE> rules)
    {
        SXAR_JOV_RULESET header{};
        EXPECT_EQ(adapter.AddRuleSetToRix(&header, &rules), 0);
        return header.wIndex;
    }

    CXarJovRixAdapter& adapter = *g_lpQelAdapter.Get();
    SXAR_JOV_RULESET_INDEX& sets = g_sRuleSetIndex;
};

TEST_F(RuleTransfer, CreatesTheSetOnceAndNotAtAllWithoutRules)
{
    SXAR_JOV_RULESET header{};
    std::vector<SXAR_JOV_RULE> rules;
    EXPECT_EQ(adapter.AddRuleSetToRix(&header, &rules), -40064);
    EXPECT_THAT(standin::RuleSets(), IsEmpty());

    for (const uint16_t index : {1, 2})
    {
        rules = {Rule(index)};
        EXPECT_EQ(adapter.AddRuleSetToRix(&header, &rules), 0);
    }
    EXPECT_THAT(standin::RuleSets(), ElementsAre(+header.wIndex));
    EXPECT_THAT(RuleIndexes(header.wIndex), ElementsAre(1, 2));
}

TEST_F(RuleTransfer, NormalisesUnsetTypesAndPortListsInTheCallersRules)
{
    std::vector<SXAR_JOV_RULE> rules{{.wIndex = 1, .bActive = TRUE, .Type = JOV_RULE_ACCESS}, Rule(2)};
    rules[1].Access.SrcPort = PortList(" 1:2");
    rules[1].Access.DstPort = PortList("80:90, 443");

    SXAR_JOV_RULESET header{};
    adapter.AddRuleSetToRix(&header, &rules);

    SXAR_JOV_RULE expected = MakeAccessRule(JOV_L3_ANY, JOV_L4_NONE, JOV_DIRECTION_NONE, JOV_ACTION_NONE);
    expected.wIndex = 1;
    SXAR_JOV_RULE stored{};
    ASSERT_EQ(adapter.GetRule(header.wIndex, 1, &stored), 0);
    EXPECT_EQ(memcmp(&stored, &expected, sizeof expected), 0);
    EXPECT_EQ(memcmp(&rules[0], &expected, sizeof expected), 0);

    const standin::EngineRule listed = standin::RulesOf(header.wIndex).at(1);
    EXPECT_EQ(listed.sourcePorts, "1-2");
    EXPECT_EQ(listed.destinationPorts, "80-90,443");
}

TEST_F(RuleTransfer, GoesOnAfterARefusedRuleAndKnowsOnlyTheProgramsThatWentIn)
{
    standin::FailCall("yxJovRulAdd", -1, 1);
    sets.ProfileEx =
        AddSet({Rule(20001, JOV_ACTION_BLOCK, L"C:\\refused.exe"), Rule(20002, JOV_ACTION_BLOCK, L"C:\\first.exe"),
                Rule(20002, JOV_ACTION_BLOCK, L"C:\\second.exe"), Rule(20003)});
    EXPECT_THAT(RuleIndexes(sets.ProfileEx), ElementsAre(20002, 20003));
    EXPECT_EQ(ProgramOf(20001), L"-40079");
    EXPECT_EQ(ProgramOf(20002), L"C:\\first.exe");
    EXPECT_EQ(ProgramOf(20003), L"-40079");

    wchar_t oneShort[12] = L"untouched";
    EXPECT_EQ(adapter.GetExceptionRuleStatus(20002, oneShort, std::size(oneShort)), R_JOV_RIX_BUFFER_TOO_SMALL);
    EXPECT_STREQ(oneShort, L"");

    sets.Opp = AddSet({Rule(12000)});
    adapter.RemoveRuleSet(&sets.Opp);
    EXPECT_EQ(ProgramOf(20002), L"C:\\first.exe");
    adapter.RemoveRuleSet(&sets.ProfileEx);
    EXPECT_EQ(ProgramOf(20002), L"-40079");
}

TEST_F(RuleTransfer, ActivatesTheSetsInRecordOrder)
{
    sets.Anchor = AddSet({Rule(3)});
    sets.TrustZone = AddSet({Rule(2, JOV_ACTION_ACCEPT)});
    sets.Pym = AddSet({Rule(1, JOV_ACTION_BLOCK, L"C:\\other.exe")});
    EXPECT_EQ(adapter.ActivateRuleSet(&sets), 0);
    EXPECT_EQ(sets.Count, 3u);
    EXPECT_THAT(standin::ActiveRuleSets(), ElementsAre(sets.Pym, sets.TrustZone, sets.Anchor));
    EXPECT_EQ(DecidingRule(ANY_CONNECTION), 2);

    SXAR_JOV_RULESET_INDEX none{.Count = 3};
    EXPECT_EQ(adapter.ActivateRuleSet(&none), 0);
    EXPECT_EQ(none.Count, 0u);
    EXPECT_THAT(standin::ActiveRuleSets(), IsEmpty());

    standin::FailCall("yxJovRulActivateRuleSet", -1);
    EXPECT_EQ(adapter.ActivateRuleSet(&sets), 0);
}

TEST_F(RuleTransfer, RemovingAllLeavesTheAnchorUntilItIsAlone)
{
    for (uint16_t* set : {&sets.Pym, &sets.InitialSet, &sets.TrustZone, &sets.Opp, &sets.BaseEx, &sets.ProfileEx,
                          &sets.SecurityLevel, &sets.Anchor})
        *set = AddSet({NamedRule(20001, L"Web"), Rule(20002, JOV_ACTION_BLOCK, L"C:\\a.exe")});
    const uint16_t anchor = sets.Anchor;
    adapter.RemoveAnchorIfAlone();

    EXPECT_EQ(adapter.RemoveAllRules(&sets), 1);
    EXPECT_THAT(standin::RuleSets(), ElementsAre(anchor));
    EXPECT_EQ(NameOf(20001), L"(none)");
    EXPECT_EQ(ProgramOf(20002), L"-40079");

    // An index is given up even when the engine refuses to delete its set.
    standin::FailCall("yxJovRulDeleteRuleSet", -1);
    adapter.RemoveAnchorIfAlone();
    adapter.ActivateRuleSet(&sets);
    EXPECT_EQ(sets.Count, 0u);
}

TEST_F(RuleTransfer, TheBypassRuleComesAndGoesUnlessASettingKeepsIt)
{
    sets.Anchor = AddSet({MakeAnchorRule(JOV_INDEX_ANCHOR, JOV_DIRECTION_BOTH, JOV_ACTION_BLOCK)});
    adapter.ActivateRuleSet(&sets);

    const struct
    {
        std::optional<DWORD> local;
        DWORD global;
        bool kept;
    } cases[] = {{{}, 0, false}, {{}, 1, true}, {0, 1, false}, {1, 0, true}, {2, 0, false}};
    for (const auto& [local, global, kept] : cases)
    {
        SCOPED_TRACE(testing::PrintToString(local) + " " + std::to_string(global));
        SetDword(REG_JOV_KEY, "EnableGlobalJovBypassRule", global);
        if (local)
            SetDword(REG_JOV_KEY, "EnableBypassRule", *local);

        EXPECT_EQ(adapter.ChangeDefaultActionInAnchor(sets.Anchor, true), 0);
        EXPECT_TRUE(Allows(ANY_CONNECTION));
        EXPECT_EQ(adapter.ChangeDefaultActionInAnchor(sets.Anchor, false), 0);
        EXPECT_EQ(DecidingRule(ANY_CONNECTION), kept ? 65534 : 65535);
    }
}

TEST_F(RuleTransfer, BeforeNt6TheAnchorRuleItselfIsRewritten)
{
    PretendWindows(WINDOWS_XP);
    jov_GetOS();
    sets.Anchor = AddSet({Rule(JOV_INDEX_ANCHOR)});
    adapter.ActivateRuleSet(&sets);

    adapter.ChangeDefaultActionInAnchor(sets.Anchor, true);
    EXPECT_TRUE(Allows(ANY_CONNECTION));
    adapter.ChangeDefaultActionInAnchor(sets.Anchor, false);
    EXPECT_TRUE(Blocks("out udp 2001:db8::7 53"));
    EXPECT_THAT(RuleIndexes(), ElementsAre(65535));
    EXPECT_EQ(standin::ActiveRules().at(0).message, "Anchor");
}

TEST_F(RuleTransfer, AnIndexOfZeroNeverReachesTheEngine)
{
    uint16_t none = 0;
    EXPECT_EQ(adapter.RemoveRuleSet(&none), 0);
    EXPECT_EQ(adapter.RemoveSpecificRule(0, 1, 0), 0);
    EXPECT_EQ(adapter.RemoveSpecificRule(1, 0, 0), 0);
    EXPECT_EQ(adapter.ChangeDefaultActionInAnchor(0, true), 0);
    EXPECT_THAT(standin::Calls("yxJov"), IsEmpty());
}

TEST_F(RuleTransfer, NamesAreFoundInAnyOrderAndTheFirstOneWins)
{
    const std::wstring fullWidth(64, L'\x4E2D');
    AddSet({NamedRule(20005, L"five"), NamedRule(20003, L"three"), NamedRule(20005, L"again"),
            NamedRule(30000, fullWidth), NamedRule(20000, L"below"), NamedRule(30001, L"above")});
    EXPECT_EQ(NameOf(20003), L"three");
    EXPECT_EQ(NameOf(20005), L"five");
    EXPECT_EQ(NameOf(30000), fullWidth);
    EXPECT_EQ(NameOf(20000), L"(none)");
    EXPECT_EQ(NameOf(30001), L"(none)");
}

TEST(ExceptionTable, KeepsToItsBounds)
{
    CXarJovExceptionTable table;
    const std::wstring longName(70, L'n');
    table.AddException(1, longName.c_str(), 71);
    table.AddException(2, longName.c_str(), 129);

    wchar_t name[129] = L"untouched";
    EXPECT_EQ(table.GetExceptionRuleName(1, name, 129), 0);
    EXPECT_STREQ(name, L"untouched");
    EXPECT_EQ(table.GetExceptionRuleName(1, name, 64), 64);
    EXPECT_EQ(name, longName.substr(0, 63));
    EXPECT_EQ(table.GetExceptionRuleName(2, name, 128), 0);
    EXPECT_STREQ(name, L"");
}

TEST_F(RuleTransfer, EachKindOfAddressArrivesAsItWasMeant)
{
    const struct
    {
        JovRangeType type;
        bool bNot;
        const char* first;
        const char* second;
        const char* expected;
    } cases[] = {
        {JOV_RANGE_ANY, true, "192.0.2.1", "", "any"},
        {JOV_RANGE_SINGLE, true, "192.0.2.1", "", "!192.0.2.1"},
        {JOV_RANGE_FROM_TO, false, "192.0.2.1", "192.0.3.9", "192.0.2.1-192.0.3.9"},
        {JOV_RANGE_NETMASK, true, "192.0.2.0", "255.255.255.0", "!192.0.2.0/255.255.255.0"},
        {JOV_RANGE_SINGLE_IPV6, false, "2001:db8::1", "", "2001:db8::1"},
        {JOV_RANGE_FROM_TO_IPV6, false, "2001:db8::1", "2001:db8::9", "2001:db8::1-2001:db8::9"},
        {JOV_RANGE_PREFIX_IPV6, true, "2001:db8::", "", "2001:db8::/64"},
    };
    for (const auto& [type, bNot, first, second, expected] : cases)
    {
        const SXAR_JOV_IP_RANGE range{type, bNot, CXarSockAddrStorage(first), CXarSockAddrStorage(second), 64};
        SXAR_JOV_RULE rule = Rule(1);
        EXPECT_EQ(MakeJovRuleIp(&rule.Access.SrcIp, &range), 0);
        EXPECT_EQ(standin::RulesOf(AddSet({rule})).at(0).source, expected);
    }
}

TEST(RuleRecords, UnknownKindsAreRefused)
{
    SXAR_JOV_RULE_IP block{};
    const SXAR_JOV_IP_RANGE range{.nType = JovRangeType{}};
    EXPECT_EQ(MakeJovRuleIp(&block, &range), -40062);

    SXAR_JOV_IP_ADDR address{.L3Proto = JOV_L3_IPV4};
    EXPECT_EQ(SockAddrToJovIp(&address, {}), -40007);
    EXPECT_TRUE(address.L3Proto == JOV_L3_ANY);

    char message[256] = "old";
    EXPECT_STREQ(MakeEventMsg(9, message), "");
}

} // namespace
