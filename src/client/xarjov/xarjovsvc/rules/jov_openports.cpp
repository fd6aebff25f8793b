// For an address whose policy has the firewall off, while the engine filters for another one.
#include "rules/jov_xarjovruletable.h"

#include "base/jov_result.h"
#include "common/debug_log.h"

int CXarJovRuleTable::OpenAllPorts(const CXarSockAddrStorage& addrNic)
{
    if (!m_instJovRixAdapter)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::OpenAllPorts() RIX adapter is not ready.");
        return R_JOV_FAILED;
    }

    SXAR_JOV_RULE rule = MakeAccessRule(L3ProtoOf(addrNic), JOV_L4_ALL, JOV_DIRECTION_BOTH, JOV_ACTION_ACCEPT);
    for (const JovDirection way : {JOV_DIRECTION_OUT, JOV_DIRECTION_IN})
    {
        SetEnds(rule, way, OneAddress(addrNic), AllAddressesBut(addrNic));
        m_vecBasedExceptions.Append(OPEN_ALL_PORTS_BASE + ++m_nOpenAllPortsRules, rule);
    }
    return R_JOV_SUCCESS;
}
