// Lets the exceptions of a network quarantine through the firewall too, whatever the policy says.
#include "rules/jov_xarjovruletable.h"

#include "common/debug_log.h"
#include "rules/jov_quarantinelist.h"

void CXarJovRuleTable::AddQuarantineExceptions(const CXarSockAddrStorage& addrNic, int resultSoFar)
{
    constexpr int LOGGED_INDEX_BASE = 12000;

    for (const QuarantineException& entry : ReadQuarantineList(QuarantineListReader::RuleTable).entries)
    {
        SXAR_JOV_RULE rule = MakeAccessRule(L3ProtoOf(addrNic), entry.protocol, JOV_DIRECTION_BOTH, JOV_ACTION_ACCEPT);
        if (entry.portType == JOV_PORT_LIST)
        {
            rule.Access.DstPort = PortList(entry.ports);
            RemoveSpace(rule.Access.DstPort.szMultiPort, ':', '-');
        }

        const SXAR_JOV_RULE_IP remote = OneAddress(CXarSockAddrStorage(entry.ip.c_str()));
        for (const JovDirection way : {JOV_DIRECTION_IN, JOV_DIRECTION_OUT})
        {
            if (!(entry.direction & way))
                continue;
            SetEnds(rule, way, OneAddress(addrNic), remote);
            AddTrustedRule(rule);
            XAR_LOG(LOG_I, "%s - Add CNQ exception (%s), nIndex = %d, dwRet = %d", "CXarJovRuleTable::InitRuleTable",
                    way == JOV_DIRECTION_IN ? "inbound" : "outbound", LOGGED_INDEX_BASE + m_nTrustedZoneRules,
                    resultSoFar);
        }
    }
}
