// Turns the policies of the local addresses into engine rules. A table lives for one application,
// on one thread, which holds g_ruleBuildLock.
#pragma once

#include "engine/jov_xarjovrixadapter.h"

#include <memory>
#include <string>
#include <vector>

struct JovSwitches
{
    bool firewall = false;
    bool ids = false;
    bool alert = false;
};

class CXarJovRuleTable : CNonCopyable
{
public:
    explicit CXarJovRuleTable(bool bMayCreateAdapter);

    // Builds all rules of one address. `switches` receives the policy's own, or with `bUseGiven` overrides
    // them. `exceptionBase` moves on, so that the next address's exceptions get indexes of their own.
    int ApplyPolicy(const CXarSockAddrStorage& addrNic, const CXarSockAddrStorage& addrBroadcast, uint32_t unPolicyID,
                    bool bResetRules, bool bBlockTrustZone, JovSwitches& switches, bool bUseGiven, int& exceptionBase);

    // Only the rules that every policy gets.
    int InitRuleTable(const CXarSockAddrStorage& addrNic, bool bResetRules, bool bBlockTrustZone);

    void AddExceptionRuleMonitor(int exceptionBase);
    int OpenAllPorts(const CXarSockAddrStorage& addrNic);
    int SetAnchorRule();

    // Switches the engine: to `local` when the client may configure, else to what the policies said.
    int EnablePolicy(JovSwitches local, bool bForceDisable, bool bAllowConfigJOV);

    // Hands the rules to the engine and activates them.
    int ActivateRuleSet(bool bFirstTime);

    // A coming new policy stopped an ApplyPolicy before its end.
    bool WasCutShort() const { return m_bCutShort; }

    static bool IsValidSecurityLevel(int level);

private:
    bool m_bCutShort = false;
};

// The application settings of exceptions that could not be resolved in the last application.
// Safe beside a running one.
std::vector<std::wstring> jov_CopyUnresolvedApfReg();
void jov_ClearUnresolvedApfReg();
