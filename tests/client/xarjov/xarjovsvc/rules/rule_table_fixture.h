// Drives a rule table directly, with the stand-in engine behind it.
#pragma once

#include "base/jov_result.h"
#include "common/checked_format.h"
#include "core/jov_policypack.h"
#include "rules/jov_xarjovruletable.h"
#include "tests/support/service_fixture.h"

#include <cstring>

inline const CXarSockAddrStorage IPV4(standin::LOCAL_IPV4);
inline const CXarSockAddrStorage IPV6(standin::LOCAL_IPV6);
inline const CXarSockAddrStorage SECOND_IPV4("192.0.2.11");
inline const CXarSockAddrStorage BROADCAST("192.0.2.255");

class RuleTableTest : public InstalledServiceTest
{
protected:
    RuleTableTest()
    {
        jov_GetProfileName();
        EXPECT_EQ(g_lpQelAdapter->InitializeJov(), 0);
        g_hExitEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }

    int ApplyPolicy(CXarJovRuleTable& table, const CXarSockAddrStorage& address, uint32_t policyId = 1)
    {
        return table.ApplyPolicy(address, address.IsIPv4() ? BROADCAST : CXarSockAddrStorage(), policyId, false, false,
                                 m_switches, false, m_exceptionBase);
    }

    static void Activate(CXarJovRuleTable& table)
    {
        EXPECT_EQ(table.EnablePolicy({.firewall = true}, false, true), 0);
        EXPECT_EQ(table.ActivateRuleSet(false), 0);
    }

    // One whole application of that policy to those addresses.
    void Apply(const std::string& settings, const std::vector<std::string>& exceptions = {},
               const std::vector<CXarSockAddrStorage>& addresses = {IPV4})
    {
        PutPolicy(1, settings, exceptions);
        g_lpQelAdapter->RemoveAllRules(&g_sRuleSetIndex);
        m_exceptionBase = 0;
        CXarJovRuleTable table(false);
        for (const CXarSockAddrStorage& address : addresses)
            EXPECT_EQ(ApplyPolicy(table, address), 0);
        table.SetAnchorRule();
        Activate(table);
    }

    // Unlike RuleTexts, these have nothing for a set that does not exist.
    static std::vector<std::string> TextsOf(uint16_t set) { return set ? RuleTexts(set) : std::vector<std::string>(); }
    static std::vector<int> IndexesOf(uint16_t set) { return set ? RuleIndexes(set) : std::vector<int>(); }

    static SXAR_JOV_RULE RecordOf(uint16_t set, uint16_t index)
    {
        SXAR_JOV_RULE rule{};
        EXPECT_EQ(g_lpQelAdapter->GetRule(set, index, &rule), 0) << index;
        return rule;
    }

    JovSwitches m_switches;
    int m_exceptionBase = 0;
};
