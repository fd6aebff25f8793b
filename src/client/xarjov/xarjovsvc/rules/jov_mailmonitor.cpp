// Has the engine report connections to mail ports, from which the service learns of new mail clients.
#include "rules/jov_xarjovruletable.h"

void CXarJovRuleTable::AddExceptionRuleMonitor(int exceptionBase)
{
    SXAR_JOV_RULE rule = MakeAccessRule(JOV_L3_ANY, JOV_L4_ALL, JOV_DIRECTION_OUT, JOV_ACTION_ACCEPT);
    rule.Access.DstPort = PortList(JoinPorts(JOV_MONITORED_MAIL_PORTS));
    rule.Access.Event = {.bEnable = 1, .dwType = JOV_EVENT_EXCEPTION_RULE};
    CopyText(rule.Access.Event.szMessage, JOV_MONITOR_RULE_MESSAGE);

    // In the place of one more exception: behind all that the policies say of these ports.
    m_vecProfileExceptions.Append(EXCEPTION_BASE + exceptionBase + 2, rule);
}
