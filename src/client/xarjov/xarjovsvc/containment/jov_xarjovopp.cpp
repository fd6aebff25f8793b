// Outbreak prevention: one set of blocking rules, which the engine consults before those of the policy.
#include "containment/jov_xarjovopp.h"

#include "base/jov_clientinfo.h"
#include "base/jov_result.h"
#include "common/debug_log.h"
#include "containment/jov_connectioncut.h"
#include "network/jov_localaddresses.h"

namespace
{

constexpr char ENABLE_OPP[] = "CXarJovOpp::EnableOpp";
constexpr int OPP_INDEX_BASE = 12000;

std::vector<CXarSockAddrStorage> LocalAddresses()
{
    std::vector<CXarSockAddrStorage> addresses;
    for (const JovLocalAddress& entry : jov_CopyLocalAddresses())
        addresses.push_back(entry.address);
    return addresses;
}

} // namespace

int CXarJovOpp::EnableOpp(bool bResetRules, bool& bBlockTrustZone)
{
    bBlockTrustZone = false;
    const Addresses addresses = LocalAddresses();
    if (addresses.empty())
    {
        XAR_LOG(LOG_FATAL, "%s - Has no Nic.", ENABLE_OPP);
        return R_JOV_FAILED;
    }
    if (!m_adapter)
    {
        XAR_LOG(LOG_FATAL, "%s - CXarJovRixAdapter instance has not been created.", ENABLE_OPP);
        return R_JOV_FAILED;
    }

    const std::lock_guard lock(g_ruleBuildLock);
    if (bResetRules)
    {
        XAR_LOG(LOG_D, "%s - RemoveAllRules", ENABLE_OPP);
        m_adapter->RemoveAllRules(&g_sRuleSetIndex);
        m_nIndex = 0;
    }

    SXAR_JOV_OPP_PORTBLOCK order;
    if (const int result = MakeOppData(order))
    {
        XAR_LOG(LOG_FATAL, "%s - Fail to make OPP data, dwRet = %d", ENABLE_OPP, result);
        return result;
    }
    if (order.bEnable)
    {
        if (const int result = BuildRules(order, addresses, bBlockTrustZone))
            return result;
        if (m_rules.HandOver(*m_adapter, g_sRuleSetIndex.Opp))
            ActivateOppRuleSet();
    }
    else
    {
        // Its blocks would come back whenever filtering is switched on again.
        m_adapter->RemoveRuleSet(&g_sRuleSetIndex.Opp);
    }

    const int result = SwitchFiltering(order.bEnable);
    if (ReadConnectionTerminationFlag())
    {
        XAR_LOG(LOG_D, "%s - [EnableOpp] need to terminate current connection", ENABLE_OPP);
        CutConnection();
    }
    if (bResetRules)
        m_adapter->RemoveAnchorIfAlone();
    return result;
}

int CXarJovOpp::BuildRules(const SXAR_JOV_OPP_PORTBLOCK& order, const Addresses& addresses, bool& bBlockTrustZone)
{
    if (order.bBlockTrustPort)
    {
        // The trusted zone comes before this set, and would keep the port open.
        bBlockTrustZone = true;
        XAR_LOG(LOG_D, "%s - RemoveRuleSet TrustZone = %d", ENABLE_OPP, g_sRuleSetIndex.TrustZone);
        m_adapter->RemoveRuleSet(&g_sRuleSetIndex.TrustZone);

        XarServerClientInfo client;
        if (const int result = jov_GetXarServerClientInfo(client))
        {
            XAR_LOG(LOG_FATAL, "%s - Fail to get client and server information, dwRet = %d", ENABLE_OPP, result);
            return result;
        }
        if (client.localServerPort != 0)
            BlockBothWays(addresses, JOV_L4_TCP, PortList(std::to_string(client.localServerPort)));
    }

    if (order.bBlockAll)
    {
        BlockBothWays(addresses, JOV_L4_ALL, AnyPort());
        return R_JOV_SUCCESS;
    }
    for (const SXAR_JOV_OPP_PORTLIST& entry : order.portLists)
    {
        for (const CXarSockAddrStorage& address : addresses)
        {
            if (m_nIndex < MAX_OPP_RULES)
                BlockPortList(entry, address);
        }
    }
    XAR_LOG(LOG_D, "%s - Add OPP rules are finished, nNumOfOppPort = %d", ENABLE_OPP, m_nIndex);
    return R_JOV_SUCCESS;
}

void CXarJovOpp::BlockBothWays(const Addresses& addresses, JovL4Proto protocol, const SXAR_JOV_RULE_PORT& ports)
{
    for (const CXarSockAddrStorage& address : addresses)
    {
        for (const JovDirection way : {JOV_DIRECTION_IN, JOV_DIRECTION_OUT})
            BlockOneWay(address, way, protocol, ports, JOV_DIRECTION_BOTH);
    }
}

void CXarJovOpp::BlockPortList(const SXAR_JOV_OPP_PORTLIST& entry, const CXarSockAddrStorage& address)
{
    // An entry for ICMP alone needs no direction.
    const bool inboundIcmp = entry.direction == JOV_DIRECTION_NONE && entry.protocols == JOV_OPP_ICMP;
    const JovDirection directions = inboundIcmp ? JOV_DIRECTION_IN : entry.direction;

    for (const JovDirection way : {JOV_DIRECTION_OUT, JOV_DIRECTION_IN})
    {
        if (!(directions & way))
            continue;
        const auto blockPorts = [&](JovL4Proto protocol) {
            for (const std::string& ports : entry.ports)
                BlockOneWay(address, way, protocol, PortList(ports), way);
        };

        if (entry.protocols == JOV_OPP_ALL_PROTOCOLS && !entry.ports.empty())
        {
            blockPorts(JOV_L4_ALL);
            continue;
        }
        if (entry.protocols & JOV_OPP_TCP)
            blockPorts(JOV_L4_TCP);
        if (entry.protocols & JOV_OPP_UDP)
            blockPorts(JOV_L4_UDP);
        if (entry.protocols & JOV_OPP_ICMP)
            BlockOneWay(address, way, JOV_L4_ICMP, AnyPort(), way);
    }
}

// `way` decides at which end the local address stands; `direction` is what the rule says of itself.
void CXarJovOpp::BlockOneWay(const CXarSockAddrStorage& address, JovDirection way, JovL4Proto protocol,
                             const SXAR_JOV_RULE_PORT& ports, JovDirection direction)
{
    SXAR_JOV_RULE rule = MakeAccessRule(L3ProtoOf(address), protocol, direction, JOV_ACTION_BLOCK);
    SetEnds(rule, way, OneAddress(address), AnyAddress());
    rule.Access.DstPort = ports;
    rule.Access.Event = ReportedAs(JOV_EVENT_OPP_RULE);
    m_rules.Append(OPP_INDEX_BASE + ++m_nIndex, rule);
}

void CXarJovOpp::ActivateOppRuleSet()
{
    m_adapter->ActivateRuleSet(&g_sRuleSetIndex);
}

// The engine filters while the order or the policy needs it.
int CXarJovOpp::SwitchFiltering(bool bEnable)
{
    if (bEnable == g_bEnabledJOVForOpp)
        return R_JOV_SUCCESS;
    const bool neededByPolicy = !bEnable && g_bEnabledJOVForPolicy;
    const int result = neededByPolicy ? R_JOV_SUCCESS : m_adapter->EnableJov(bEnable, false);
    if (result == R_JOV_SUCCESS)
        g_bEnabledJOVForOpp = bEnable;
    return result;
}
