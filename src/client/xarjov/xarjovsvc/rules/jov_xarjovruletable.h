// Turns the policies of the local addresses into engine rules. A table lives for one application,
// on one thread, which holds g_ruleBuildLock.
#pragma once

#include "rules/jov_exceptionprogram.h"
#include "rules/jov_rulebuilding.h"
#include "rules/jov_trustedtraffic.h"

#include <memory>

struct JovPolicyInfo;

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
    // R_JOV_FAILED, with nothing changed, for an empty address, a stopping service or a coming new policy.
    int ApplyPolicy(const CXarSockAddrStorage& addrNic, const CXarSockAddrStorage& addrBroadcast, uint32_t unPolicyID,
                    bool bResetRules, bool bBlockTrustZone, JovSwitches& switches, bool bUseGiven, int& exceptionBase);

    // Only the rules that every policy gets.
    int InitRuleTable(const CXarSockAddrStorage& addrNic, bool bResetRules, bool bBlockTrustZone);

    void AddExceptionRuleMonitor(int exceptionBase);
    int OpenAllPorts(const CXarSockAddrStorage& addrNic);
    int SetAnchorRule();

    // Switches the engine: to `local` when the client may configure, else to what the policies said.
    int EnablePolicy(JovSwitches local, bool bForceDisable, bool bAllowConfigJOV);

    // Hands the rules to the engine and activates them. A set without rules stays as the engine has it.
    int ActivateRuleSet(bool bFirstTime);

    // A coming new policy stopped an ApplyPolicy before its end.
    bool WasCutShort() const { return m_bCutShort; }

    static bool IsValidSecurityLevel(int level);

    // The files that the trusted zone is built from, where it reads them at all.
    static std::vector<std::string> TrustedZoneFiles();

    // The builders behind the operations above.
    bool SetDornRuleIntoTrustedZone(const CXarSockAddrStorage& addrNic, const SXAR_JOV_RULE& baseRule);
    int SetExceptionRule(const CXarSockAddrStorage& addrNic, int nExceptionID, int nBase);
    int SetSecurityLevel(const CXarSockAddrStorage& addrNic, const CXarSockAddrStorage& addrBroadcast,
                         int nSecurityLevel, uint32_t dwFlags);
    int OpenTunnel();
    int SetPymTrustServers();
    static void SetEnableAlert(bool bEnableAlert);

private:
    // Each kind of rule has its own stretch of indexes, counted from its base + 1. The engine consults the
    // rules of a set in that order.
    static constexpr int TRUSTED_ZONE_BASE = 10200;
    static constexpr int OPEN_ALL_PORTS_BASE = 16000;
    static constexpr int EXCEPTION_BASE = 20000;
    static constexpr int SECURITY_LEVEL_BASE = 60000;
    static constexpr int TUNNEL_BASE = 64999;

    static std::string DefaultRuleFile(); // empty when the host's folder is unknown

    bool CreateAdapter();
    bool IsNewPolicyComing();
    int AddPolicyExceptions(const CXarSockAddrStorage& addrNic, uint32_t unPolicyID, int& exceptionBase);
    int SwitchFirewall(bool bEnable, bool bForceDisable);

    void AddTrustedRule(const SXAR_JOV_RULE& rule);
    void AddBaseRules();
    int AddTrustedZone(const CXarSockAddrStorage& addrNic, bool bResetRules);
    void AddQuarantineExceptions(const CXarSockAddrStorage& addrNic, int resultSoFar);

    int AddSecurityLevelRule(const SXAR_JOV_RULE& rule);
    void AddGroupAddressRules(const CXarSockAddrStorage& addrNic, int nSecurityLevel);

    CXarJovRixAdapter* m_instJovRixAdapter; // the module's, else m_ownAdapter, else null
    std::unique_ptr<CXarJovRixAdapter> m_ownAdapter;
    bool m_bMayCreateAdapter;
    bool m_bCutShort = false;

    // Set once the policy of any address has said so.
    bool m_bEnableJOV = false;
    bool m_bEnableIDS = false;
    bool m_bEnableAlert = false;

    // Rules that name no local address exist once.
    bool m_bBaseRulesAdded = false;
    bool m_bAlreadySetMultiCast[2] = {}; // IPv4, IPv6
    bool m_bAlreadySetBroadCast = false;

    int m_nSecurityLevelRules = 0;
    int m_nTrustedZoneRules = 0;
    int m_nTunnelRules = 0;
    int m_nOpenAllPortsRules = 0;
    int m_nPymTrustRules = 0;

    CXarJovRuleList m_vecSecurityLevel;
    CXarJovRuleList m_vecProfileExceptions;
    CXarJovRuleList m_vecTrustedZone;
    CXarJovRuleList m_vecAnchor;
    CXarJovRuleList m_vecBasedExceptions;
    CXarJovRuleList m_vecPym;

    CXarJovProgramResolver m_programs;
    std::optional<ServiceServers> m_serviceServers; // looked up once for all addresses
};
