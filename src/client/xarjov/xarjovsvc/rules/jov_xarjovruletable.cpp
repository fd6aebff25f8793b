#include "rules/jov_xarjovruletable.h"

#include "base/jov_policyinfo.h"
#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "companions/xarjovcommon.h"

namespace
{

// A policy that cannot be read must not cut the machine off from the server that can replace it.
int ReadPolicyOrDefault(uint32_t unPolicyID, JovPolicyInfo& policy)
{
    const int result = jov_ReadPolicyInfo(unPolicyID, policy);
    if (result != R_JOV_SUCCESS || !CXarJovRuleTable::IsValidSecurityLevel(policy.securityLevel))
    {
        XAR_LOG(
            LOG_FATAL,
            "CXarJovRuleTable::ApplyPolicy(...) fail to get policy information, working folder = %s, PolicyID = %d, nSecurityLevel = %d, dwRet = %d",
            g_szJovPath, unPolicyID, policy.securityLevel, result);
        policy = {.securityLevel = JOV_LEVEL_LOW, .enableJov = 1};
    }
    XAR_LOG(
        LOG_DEBUG,
        "CXarJovRuleTable::ApplyPolicy(...) get setting from policy: SecurityLevel = %d, EnableJOV = %d, EnableIDS = %d, EnableAlert = %d",
        policy.securityLevel, policy.enableJov, policy.enableIds, policy.enableAlert);
    return result;
}

// The temporary by-pass lets traffic through while the sets in front of a new anchor are still missing.
void SetTemporaryBypass(bool bAccept)
{
    if (g_lpQelAdapter)
        g_lpQelAdapter->ChangeDefaultActionInAnchor(g_sRuleSetIndex.Anchor, bAccept);
}

} // namespace

CXarJovRuleTable::CXarJovRuleTable(bool bMayCreateAdapter)
    : m_instJovRixAdapter(g_lpQelAdapter.Get()), m_bMayCreateAdapter(bMayCreateAdapter)
{
}

bool CXarJovRuleTable::IsValidSecurityLevel(int level)
{
    return level >= JOV_LEVEL_HIGH && level <= JOV_LEVEL_LOW;
}

bool CXarJovRuleTable::CreateAdapter()
{
    m_ownAdapter.reset(new (std::nothrow) CXarJovRixAdapter());
    m_instJovRixAdapter = m_ownAdapter.get();
    return m_instJovRixAdapter != nullptr;
}

bool CXarJovRuleTable::IsNewPolicyComing()
{
    if (g_nNewPolicyComing == 0)
        return false;
    XAR_LOG(LOG_WARNING, "CXarJovRuleTable::ApplyPolicy(...) new policy is coming, stop apply current policy.");
    m_bCutShort = true;
    return true;
}

int CXarJovRuleTable::ApplyPolicy(const CXarSockAddrStorage& addrNic, const CXarSockAddrStorage& addrBroadcast,
                                  uint32_t unPolicyID, bool bResetRules, bool bBlockTrustZone, JovSwitches& switches,
                                  bool bUseGiven, int& exceptionBase)
{
    if (addrNic.ToString().empty())
    {
        XAR_LOG(LOG_FATAL, "ApplyPolicy( addrNic ) with invalid parameter.");
        return R_JOV_FAILED;
    }
    if (IsNewPolicyComing())
        return R_JOV_FAILED;
    if (jov_IsStopping())
    {
        XAR_LOG(LOG_WARNING,
                "CXarJovRuleTable::ApplyPolicy(...) JOV service is attempt to stop, ignore this function.");
        return R_JOV_FAILED;
    }

    const ScopeExit freePolicySpace([] { JOVFreePolicySpace(); });
    JovPolicyInfo policy;
    const int readResult = ReadPolicyOrDefault(unPolicyID, policy);
    if (!bUseGiven)
        switches = {.firewall = policy.enableJov == 1, .ids = policy.enableIds == 1, .alert = policy.enableAlert == 1};
    m_bEnableJOV |= switches.firewall;
    m_bEnableIDS |= switches.ids;
    m_bEnableAlert |= switches.alert;
    if (!switches.firewall)
        return readResult;

    if (!m_instJovRixAdapter)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::ApplyPolicy(...) m_instJovRixAdapter = null, try to get a new one");
        if (!CreateAdapter())
        {
            XAR_LOG(LOG_FATAL,
                    "CXarJovRuleTable::ApplyPolicy(...) fail to create CXarJovRixAdapter() instance, error = %d",
                    GetLastError());
            return readResult;
        }
    }

    InitRuleTable(addrNic, bResetRules, bBlockTrustZone);
    const int result = AddPolicyExceptions(addrNic, unPolicyID, exceptionBase);
    SetSecurityLevel(addrNic, addrBroadcast, policy.securityLevel, policy.flags);
    return result;
}

int CXarJovRuleTable::AddPolicyExceptions(const CXarSockAddrStorage& addrNic, uint32_t unPolicyID, int& exceptionBase)
{
    int nTotalException = 0;
    const int result = JOVFetchAllExceptionsFromPolicyFile(g_szJovPath, unPolicyID, &nTotalException);
    XAR_LOG(LOG_D, "CXarJovRuleTable::ApplyPolicy(...) g_szJovPath = %s, unPolicyID = %d, nTotalException = %d",
            g_szJovPath, unPolicyID, nTotalException);
    if (result != R_JOV_SUCCESS || nTotalException < 0)
    {
        XAR_LOG(LOG_DEBUG,
                "CXarJovRuleTable::ApplyPolicy(...) fail to get exception list or without exception list. dwRet = %d",
                result);
        return result;
    }

    // Otherwise Winsock might be started and stopped for each address that is read.
    const WinsockScope winsock;
    for (int position = 1; position <= nTotalException && !IsNewPolicyComing(); ++position)
    {
        if (jov_IsStopping())
        {
            XAR_LOG(LOG_WARNING,
                    "CXarJovRuleTable::ApplyPolicy(...) JOV service is attempt to stop, stop apply current policy.");
            break;
        }
        SetExceptionRule(addrNic, position, exceptionBase);
    }
    exceptionBase += 2 * nTotalException;
    return result;
}

int CXarJovRuleTable::EnablePolicy(JovSwitches local, bool bForceDisable, bool bAllowConfigJOV)
{
    const JovSwitches chosen = bAllowConfigJOV ? local : JovSwitches{m_bEnableJOV, m_bEnableIDS, m_bEnableAlert};

    if (!m_instJovRixAdapter && (m_bMayCreateAdapter || (g_bEnabledJOVForPolicy && !chosen.firewall)))
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::EnablePolicy(...) m_instJovRixAdapter = null, try to get a new one");
        CreateAdapter();
    }
    if (!m_instJovRixAdapter)
    {
        XAR_LOG(LOG_FATAL,
                "CXarJovRuleTable::EnablePolicy(...) fail to or didn't create CXarJovRixAdapter instance, error = %d",
                GetLastError());
        return R_JOV_FAILED;
    }

    SetEnableAlert(chosen.alert);
    XAR_LOG(LOG_FATAL, "CXarJovRuleTable::EnablePolicy(...) bAllowConfigJOV=%d,bEnableJOV=%d,m_bEnableJOV=%d",
            bAllowConfigJOV, local.firewall, m_bEnableJOV);
    XAR_LOG(LOG_FATAL,
            "CXarJovRuleTable::EnablePolicy(...) bForceDisable=%d,bEnableJovFunction=%d,g_bEnabledJOVForPolicy=%d",
            bForceDisable, chosen.firewall, g_bEnabledJOVForPolicy);

    const int firewallResult = SwitchFirewall(chosen.firewall, bForceDisable);
    const int idsResult = !bForceDisable && chosen.firewall ? m_instJovRixAdapter->EnableIds(chosen.ids) : 0;
    return firewallResult != R_JOV_SUCCESS ? firewallResult : idsResult;
}

int CXarJovRuleTable::SwitchFirewall(bool bEnable, bool bForceDisable)
{
    if (!bForceDisable && bEnable == g_bEnabledJOVForPolicy && !g_bFirstEnablePolicy)
        return R_JOV_SUCCESS;

    XAR_LOG(LOG_FATAL, "CXarJovRuleTable::EnablePolicy(...) EnableJov(%d)", bEnable);
    const int result = m_instJovRixAdapter->EnableJov(bEnable, bForceDisable);
    if (result == R_JOV_SUCCESS)
        g_bEnabledJOVForPolicy = bEnable;

    // A failure leaves the engine's state in doubt, so the next application switches it, whichever way.
    g_bFirstEnablePolicy = result != R_JOV_SUCCESS;
    return result;
}

void CXarJovRuleTable::SetEnableAlert(bool bEnableAlert)
{
    constexpr char FUNCTION[] = "CXarJovRuleTable::SetEnableAlert";

    DWORD userCustomizedAlert = 0;
    jov_GetJovRegValue(JOV_VALUE_ALERT_IS_USERS, userCustomizedAlert);
    XAR_LOG(LOG_D, "%s - UserCustomizedAlert = %u", FUNCTION, userCustomizedAlert);
    if (userCustomizedAlert != 0)
    {
        DWORD dwEnableAlertInReg = 0;
        jov_GetJovRegValue(JOV_VALUE_ALERT, dwEnableAlertInReg);
        XAR_LOG(LOG_D, "%s - dwEnableAlertInReg = %u", FUNCTION, dwEnableAlertInReg);
        bEnableAlert = dwEnableAlertInReg != 0;
    }
    CXarJovRixAdapter::ForwardToLogManager(bEnableAlert);
}

int CXarJovRuleTable::ActivateRuleSet(bool bFirstTime)
{
    constexpr char FUNCTION[] = "CXarJovRuleTable::ActivateRuleSet";
    XAR_TRACE_SCOPE(LOG_D, FUNCTION);

    const struct
    {
        const char* title;
        CXarJovRuleList& rules;
        uint16_t& index;
    } sets[] = {
        {"----- Anchor -----", m_vecAnchor, g_sRuleSetIndex.Anchor},
        {"----- PYM -----", m_vecPym, g_sRuleSetIndex.Pym},
        {"----- Trusted Zone -----", m_vecTrustedZone, g_sRuleSetIndex.TrustZone},
        {"----- Based Exceptions -----", m_vecBasedExceptions, g_sRuleSetIndex.BaseEx},
        {"----- Profile Exceptions -----", m_vecProfileExceptions, g_sRuleSetIndex.ProfileEx},
        {"----- Security Level -----", m_vecSecurityLevel, g_sRuleSetIndex.SecurityLevel},
    };
    for (const auto& set : sets)
    {
        XAR_LOG(LOG_D, "%s - %s", FUNCTION, set.title);
        std::vector<uint16_t> indexes = set.rules.Indexes();
        if (!m_instJovRixAdapter || !set.rules.HandOver(*m_instJovRixAdapter, set.index))
            continue;

        // In a set that outlived the last application, a withdrawn tunnel or quarantine exception would stay open.
        // The by-pass comes and goes by its own settings.
        const bool isAnchor = &set.rules == &m_vecAnchor;
        if (isAnchor)
            std::erase(indexes, JOV_INDEX_BYPASS);
        m_instJovRixAdapter->RemoveLeftoverRules(set.index, std::move(indexes));

        if (bFirstTime && isAnchor)
        {
            XAR_LOG(LOG_I, "%s - Enable temp by pass rule first time!", FUNCTION);
            SetTemporaryBypass(true);
        }
        m_instJovRixAdapter->ActivateRuleSet(&g_sRuleSetIndex);
    }

    if (bFirstTime)
        SetTemporaryBypass(false);
    return R_JOV_SUCCESS;
}
