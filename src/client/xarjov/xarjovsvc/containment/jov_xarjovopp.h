// The server's emergency orders: outbreak prevention, network quarantine and connection cutting.
// An object lives for one order.
#pragma once

#include "containment/jov_oppdata.h"
#include "rules/jov_rulebuilding.h"

struct JovConnectionTermination
{
    bool bCutConnection = false;
    bool bEnableMessage = false;
    DWORD dwStopQuarantineAfterNSec = 0;
};

class CXarJovOpp : CNonCopyable
{
public:
    // Applies YxOpp.ini. `bBlockTrustZone` tells that the next rule table must leave the trusted zone out.
    int EnableOpp(bool bResetRules, bool& bBlockTrustZone);

    // Isolates the machine, or lifts the isolation: 0, a Windows error or the isolation library's result for
    // the switch. A clean-up of the library that fails does not count; it is tried again by the next lifting.
    static int EnableNetworkQuarantine(bool bEnable);

    // Tries the failed clean-ups again, before the module ends. A library that fails again stays loaded.
    static void RetryIsolationCleanUp();

    // False, with `setting` untouched, when it cannot be read.
    static bool GetConnectionTerminationSetting(JovConnectionTermination& setting);

    // Switches the engine's quarantine action, which drops the connections that are open. Always 0.
    int TerminateConnection(bool nEnable);

    // Switches that action off after a time. While one such wait runs, further ones do not extend it.
    static void StopQuarantineLater(DWORD seconds);

    // Waits for the thread of StopQuarantineLater. The exit event must be signalled, where it exists.
    static void JoinStopQuarantineThread();

private:
    using Addresses = std::vector<CXarSockAddrStorage>;

    int BuildRules(const SXAR_JOV_OPP_PORTBLOCK& order, const Addresses& addresses, bool& bBlockTrustZone);
    void BlockBothWays(const Addresses& addresses, JovL4Proto protocol, const SXAR_JOV_RULE_PORT& ports);
    void BlockPortList(const SXAR_JOV_OPP_PORTLIST& entry, const CXarSockAddrStorage& address);
    void BlockOneWay(const CXarSockAddrStorage& address, JovDirection way, JovL4Proto protocol,
                     const SXAR_JOV_RULE_PORT& ports, JovDirection direction);
    void ActivateOppRuleSet();
    int SwitchFiltering(bool bEnable);

    CXarJovRixAdapter* const m_adapter = g_lpQelAdapter.Get();
    int m_nIndex = 0;
    CXarJovRuleList m_rules;
};
