// The trusted zone: the rules that every policy gets. It is consulted before the policy's own rules.
#include "rules/jov_xarjovruletable.h"

#include "base/jov_result.h"
#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"
#include "common/text.h"
#include "network/jov_localaddresses.h"
#include "network/jov_serveraddresses.h"
#include "rules/jov_clientlayout.h"

namespace
{

constexpr char DHCP_PORTS[] = "67,68";
constexpr char DNS_PORT[] = "53";
constexpr uint16_t NETBIOS_NAME_PORT = 137;

SXAR_JOV_RULE MakeTrustedRule(JovL3Proto l3Proto, JovL4Proto l4Proto)
{
    SXAR_JOV_RULE rule = MakeAccessRule(l3Proto, l4Proto, JOV_DIRECTION_BOTH, JOV_ACTION_ACCEPT);
    rule.Access.Event = ReportedAs(JOV_EVENT_TRUST_ZONE);
    return rule;
}

SXAR_JOV_RULE MakeTrustedRule(JovL3Proto l3Proto, const TrustedTraffic& traffic)
{
    SXAR_JOV_RULE rule = MakeTrustedRule(l3Proto, traffic.protocol);
    SetAddresses(rule, traffic.source, traffic.destination);
    if (!traffic.destinationPorts.empty())
        rule.Access.DstPort = PortList(traffic.destinationPorts);
    CopyText(rule.Access.wszAppName, traffic.program);
    rule.Access.bCalcHash = !traffic.program.empty();
    return rule;
}

} // namespace

std::vector<std::string> CXarJovRuleTable::TrustedZoneFiles()
{
    std::vector<std::string> files = GetServerPortFiles();
    if (MachineKeyExists(REG_BROM_KEY))
        files.push_back(DefaultRuleFile());
    return files;
}

int CXarJovRuleTable::InitRuleTable(const CXarSockAddrStorage& addrNic, bool bResetRules, bool bBlockTrustZone)
{
    if (!m_instJovRixAdapter && m_bMayCreateAdapter)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::InitRuleTable(...) m_instJovRixAdapter = null, try to get a new one");
        CreateAdapter();
    }
    if (!m_instJovRixAdapter)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::InitRuleTable(...) CXarJovRixAdapter instance has not been created.");
        return R_JOV_FAILED;
    }

    int result = R_JOV_SUCCESS;
    if (!std::exchange(m_bBaseRulesAdded, true))
    {
        if (bResetRules)
            result = m_instJovRixAdapter->RemoveAllRules(&g_sRuleSetIndex);
        XAR_LOG(LOG_DEBUG, "CXarJovRuleTable::InitRuleTable() reset rule table, dwRet = %d", result);
        AddBaseRules();
    }
    if (!jov_IsValidAddress(addrNic))
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::InitRuleTable(...) with invalid address.");
        return R_JOV_FAILED;
    }

    if (GetCurrentLocation() == LOCATION_IN_OFFICE)
        jov_GetServerIP();
    if (const int error = bBlockTrustZone ? R_JOV_SUCCESS : AddTrustedZone(addrNic, bResetRules))
        return error;
    AddQuarantineExceptions(addrNic, result);

    XAR_LOG(LOG_DEBUG, "CXarJovRuleTable::InitRuleTable(bResetRules = %d, bBlockTrustZone = %d), dwRet = %d",
            bResetRules, bBlockTrustZone, result);
    return result;
}

void CXarJovRuleTable::AddTrustedRule(const SXAR_JOV_RULE& rule)
{
    m_vecTrustedZone.Append(TRUSTED_ZONE_BASE + ++m_nTrustedZoneRules, rule);
}

// What a machine needs to get an address and to resolve names. These DHCP ports exist in IPv4 only,
// whichever family the address has that happens to come first.
void CXarJovRuleTable::AddBaseRules()
{
    AddTrustedRule(MakeTrustedRule(JOV_L3_IPV4, {AnyAddress(), AnyAddress(), DHCP_PORTS, JOV_L4_UDP}));
    AddTrustedRule(MakeTrustedRule(JOV_L3_ANY, {AnyAddress(), AnyAddress(), DNS_PORT, JOV_L4_TCP_AND_UDP}));

    SXAR_JOV_RULE netBios = MakeTrustedRule(JOV_L3_IPV4, JOV_L4_UDP);
    netBios.Access.SrcPort.Type = JOV_PORT_SINGLE;
    netBios.Access.SrcPort.Port = {.wPortFrom = NETBIOS_NAME_PORT, .wPortTo = NETBIOS_NAME_PORT};
    netBios.Access.DstPort = netBios.Access.SrcPort;
    AddTrustedRule(netBios);
}

int CXarJovRuleTable::AddTrustedZone(const CXarSockAddrStorage& addrNic, bool bResetRules)
{
    XarServerClientInfo client;
    XarMasterPorts master;
    if (const int error = jov_GetXarServerClientInfo(client, &master))
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::InitRuleTable() fail to get client and server information, dwRet = %d",
                error);
        return error;
    }

    const JovL3Proto family = L3ProtoOf(addrNic);
    const auto trust = [&](const TrustedTrafficList& list) {
        for (const TrustedTraffic& traffic : list)
            AddTrustedRule(MakeTrustedRule(family, traffic));
    };

    if (!m_serviceServers)
        m_serviceServers = ResolveServiceServers();
    trust(TrafficToServers(addrNic, client, master, *m_serviceServers));
    trust(TrafficOnOwnPorts(addrNic, client, master));
    if (MachineKeyExists(REG_BROM_KEY) && !SetDornRuleIntoTrustedZone(addrNic, MakeTrustedRule(family, JOV_L4_TCP)))
        XAR_LOG(
            LOG_FATAL,
            "CXarJovRuleTable::InitRuleTable(bResetRules = %d, bBlockTrustZone = %d), can't set Dorn exception rule into trusted zone",
            bResetRules, false);
    trust(TrafficToOwnWebSite(addrNic, master));
    trust(TrafficOfOwnPrograms(addrNic));
    return R_JOV_SUCCESS;
}
