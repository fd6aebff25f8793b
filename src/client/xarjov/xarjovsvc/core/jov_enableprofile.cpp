#include "core/jov_enableprofile.h"

#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "containment/jov_oppdata.h"
#include "core/jov_cutshort.h"
#include "core/jov_policyselection.h"
#include "core/jov_rulefiles.h"
#include "engine/jov_xarjovrixadapter.h"
#include "network/jov_xarjovnetcontrol.h"
#include "rules/jov_xarjovruletable.h"

#include <algorithm>

namespace
{

constexpr DWORD PDC_MONITOR_MAIL_PORTS = 0x02000000;
constexpr size_t MAX_ADDRESS_TEXT = 64;

// The directed broadcast address of an IPv4 address's subnet; the empty address for anything else.
CXarSockAddrStorage BroadcastAddressOf(const CXarSockAddrStorage& address)
{
    CXarSockAddrStorage broadcast;
    uint32_t ipv4 = 0;
    if (address.IsIPv4() && g_lpJovNetControl && address.GetIPv4Address(&ipv4))
    {
        ipv4 |= ~htonl(g_lpJovNetControl->GetSubnetMask(ipv4));
        broadcast.SetIPv4Address(&ipv4);
    }
    return broadcast;
}

// While the rule sets are swapped, the anchor alone is left and drops everything. By a setting it lets
// everything pass instead, for as long as this object lives.
class TemporaryBypass : CNonCopyable
{
public:
    ~TemporaryBypass() override
    {
        if (m_bEnabled && g_sRuleSetIndex.Anchor != 0)
            g_lpQelAdapter->ChangeDefaultActionInAnchor(g_sRuleSetIndex.Anchor, false);
    }

    void OpenIfEnabled()
    {
        m_bEnabled = IsTempBypassRuleEnabled();
        if (!m_bEnabled)
            return;
        XAR_LOG(LOG_DEBUG, "jov_EnableProfile(): Temporary bypass rule is enabled.");
        g_lpQelAdapter->ChangeDefaultActionInAnchor(g_sRuleSetIndex.Anchor, true);
    }

    // Without an anchor yet, the rule table has to open and close the bypass as it adds one.
    bool HandOverIfFirstTime() { return g_sRuleSetIndex.Anchor == 0 && std::exchange(m_bEnabled, false); }

private:
    bool m_bEnabled = false;
};

// One run of jov_EnableProfile.
class ProfileBuild
{
public:
    explicit ProfileBuild(bool bBlockTrustZone);
    int Run(bool bResetRules);

private:
    static JovLocalPrivilege ReadPrivilege();
    bool IsSwitchedOffLocally() const { return m_bAllowConfig && !m_local.firewall; }
    bool IsFirewallOn() const { return m_bAllowConfig ? m_local.firewall : m_bAnyEnabled; }

    void SelectPolicy(JovLocalAddress& entry);
    void AddPolicyRules();
    void AddRulesOf(JovLocalAddress& entry);
    bool AddRulesForOutbreak();
    int SwitchEngine();
    const JovLocalAddress* FindRegisteredAddress() const;
    void ReportPolicyState() const;

    const bool m_bBlockTrustZone;
    const JovLocalPrivilege m_privilege = ReadPrivilege();

    // With m_bAllowConfig the client's own switches count; otherwise those of the policies.
    bool m_bAllowConfig = m_privilege.AllowConfigJOV != 0;
    JovSwitches m_local{m_privilege.EnableJOV != 0, m_privilege.EnableIDS != 0, m_privilege.EnableJOVAlert != 0};
    bool m_bAnyEnabled = false;
    bool m_bAnyIds = false;

    XarServerClientInfo m_client;
    std::vector<JovLocalAddress> m_addresses = jov_CopyLocalAddresses();
    CXarJovRuleTable m_table{IsSwitchedOffLocally()};
    int m_exceptionBase = 0;
    uint32_t m_policyId = 0; // an address whose selection fails gets the policy of the one before
};

ProfileBuild::ProfileBuild(bool bBlockTrustZone) : m_bBlockTrustZone(bBlockTrustZone)
{
    jov_GetXarServerClientInfo(m_client);
    jov_ClearUnresolvedApfReg();
}

JovLocalPrivilege ProfileBuild::ReadPrivilege()
{
    JovLocalPrivilege privilege;
    jov_GetLocalPrivilege(privilege);
    return privilege;
}

int ProfileBuild::Run(bool bResetRules)
{
    TemporaryBypass bypass;
    if (IsSwitchedOffLocally())
    {
        for (JovLocalAddress& entry : m_addresses)
            SelectPolicy(entry);
    }
    else
    {
        if (bResetRules)
        {
            bypass.OpenIfEnabled();
            g_lpQelAdapter->RemoveAllRules(&g_sRuleSetIndex);
        }
        AddPolicyRules();
    }

    // Half a table lacks blocks that the policy asks for, and may even say that no firewall is wanted.
    // The engine stays as it is, with the anchor at least, until the application that is bound to follow.
    if (m_table.WasCutShort())
    {
        jov_NoteRulesCutShort();
        return R_JOV_SUCCESS;
    }
    const bool outbreakRules = !m_bAnyEnabled && AddRulesForOutbreak();

    const int result = SwitchEngine();
    if (!IsFirewallOn())
        g_lpQelAdapter->RemovePolicyRules(outbreakRules);
    ReportPolicyState();
    m_table.ActivateRuleSet(bypass.HandOverIfFirstTime());
    if (bResetRules)
        g_lpQelAdapter->RemoveAnchorIfAlone();
    return result;
}

void ProfileBuild::SelectPolicy(JovLocalAddress& entry)
{
    jov_GetPolicy(g_szProfileSetPath, entry, m_client, m_policyId, JOV_LOCATION_CURRENT);
}

void ProfileBuild::AddPolicyRules()
{
    for (JovLocalAddress& entry : m_addresses)
    {
        if (jov_IsStopping())
        {
            XAR_LOG(LOG_WARNING, "jov_EnableProfile(...) JOV service is attempt to stop, stop apply policy.");
            break;
        }
        SelectPolicy(entry);
        AddRulesOf(entry);
        if (m_table.WasCutShort())
            return;
    }

    if (ReadMachineDword(REG_MISC_KEY, "PDC").value_or(0) & PDC_MONITOR_MAIL_PORTS)
        m_table.AddExceptionRuleMonitor(m_exceptionBase);

    // The engine filters for all addresses or for none, so one whose policy has no firewall needs rules too.
    if (m_bAnyEnabled && !m_bAllowConfig)
    {
        for (const JovLocalAddress& entry : m_addresses)
        {
            if (!entry.firewallEnabled)
                m_table.OpenAllPorts(entry.address);
        }
    }

    g_lpQelAdapter->EnablePym(m_bAnyEnabled);
    if (m_bAnyEnabled)
        m_table.SetAnchorRule();
}

void ProfileBuild::AddRulesOf(JovLocalAddress& entry)
{
    JovSwitches switches = m_bAllowConfig ? m_local : JovSwitches{entry.firewallEnabled, false, entry.alertEnabled};
    m_table.ApplyPolicy(entry.address, BroadcastAddressOf(entry.address), entry.policyId, false, m_bBlockTrustZone,
                        switches, m_bAllowConfig, m_exceptionBase);
    if (m_table.WasCutShort())
        return;

    entry.firewallEnabled = switches.firewall;
    entry.alertEnabled = switches.alert;
    jov_StoreSwitches(entry);
    m_bAnyEnabled |= switches.firewall;
    if (m_bAllowConfig)
        return;

    // The client's console shows these values.
    m_bAnyIds |= switches.ids;
    const int firewall = jov_SetJovRegValue(JOV_VALUE_FIREWALL, m_bAnyEnabled);
    const int ids = jov_SetJovRegValue(JOV_VALUE_IDS, switches.ids);
    const int alert = jov_SetJovRegValue(JOV_VALUE_ALERT, switches.alert);
    XAR_LOG(LOG_DEBUG, "jov_EnableProfile() set EnableJOV = %d (%d), EnableIDS = %d (%d), EnableJOVAlert = %d (%d)",
            m_bAnyEnabled, firewall, switches.ids, ids, switches.alert, alert);
}

// An outbreak order switches filtering on although no policy does. The servers must stay reachable then.
bool ProfileBuild::AddRulesForOutbreak()
{
    if (!jov_IsEnableOppPortBlock())
        return false;
    for (const JovLocalAddress& entry : m_addresses)
    {
        XAR_LOG(LOG_DEBUG, "jov_EnableProfile() InitRuleTable[%d]", entry.index);
        m_table.InitRuleTable(entry.address, false, m_bBlockTrustZone);
    }
    return true;
}

int ProfileBuild::SwitchEngine()
{
    if (m_addresses.empty() && !m_bAllowConfig)
    {
        XAR_LOG(LOG_DEBUG, "jov_EnableProfile() g_nNumOfNic == 0, set default settings");
        m_local = {.firewall = true};
        m_bAllowConfig = true;
    }
    const int result = m_table.EnablePolicy(m_local, false, m_bAllowConfig);
    XAR_LOG(LOG_DEBUG, "jov_EnableProfile() bEnableJov = %d, bEnableIDS = %d, bAllowConfigJOV = %d, dwRet = %d",
            m_local.firewall, m_local.ids, m_bAllowConfig, result);
    return result;
}

// The local address under which the server knows this client, if it is one.
const JovLocalAddress* ProfileBuild::FindRegisteredAddress() const
{
    std::string text;
    jov_ReadClientRegValue(nullptr, "IP", text, MAX_ADDRESS_TEXT);
    CXarSockAddrStorage registered;
    if (!text.empty())
    {
        XAR_LOG(LOG_DEBUG, "jov_EnableProfile() XarClientIP = %s", text);
        registered.SetAddress(text.c_str());
    }

    const auto found = std::ranges::find(m_addresses, registered, &JovLocalAddress::address);
    if (registered.IsValid() && found != m_addresses.end())
        return &*found;

    uint32_t ipv4 = 0;
    SockAddrToIPv4(&ipv4, registered);
    const uint32_t firstPolicy = m_addresses.empty() ? 0 : m_addresses.front().policyId;
    if (registered.IsValid())
    {
        XAR_LOG(LOG_DEBUG, "jov_EnableProfile() report to server: XarClientIP = 0x%x, is not current IP, policy = %d",
                ipv4, firstPolicy);
    }
    else
    {
        XAR_LOG(LOG_DEBUG, "jov_EnableProfile() report to server: IP is invalid = 0x%x, use first piece, policy = %d",
                ipv4, firstPolicy);
    }
    return nullptr;
}

void ProfileBuild::ReportPolicyState() const
{
    constexpr char function[] = "jov_EnableProfile";
    const JovLocalAddress* const registered = FindRegisteredAddress();

    SXAR_JOV_POLICY_STATE state{};
    if (g_lpQelAdapter->IsServiceRunning())
    {
        if (!m_addresses.empty())
            state.dwPolicyID = (registered ? *registered : m_addresses.front()).policyId;
        state.wJOVStatus = IsFirewallOn();
        state.wIDSStatus = state.wJOVStatus && (m_bAllowConfig ? m_local.ids : m_bAnyIds);
    }
    else
    {
        XAR_LOG(LOG_E, "%s - JOV service is not running", function);
    }
    XAR_LOG(LOG_D, "%s - dwPolicyID = %d, wJOVStatus = %d, wIDSStatus = %d", function, state.dwPolicyID,
            state.wJOVStatus, state.wIDSStatus);

    if (registered)
    {
        XAR_LOG(LOG_D, "%s - Sending policy ID", function);
        jov_SendIpc(IPC_CMD_FW_POLICY_STATE, BytesOf(state));
    }
}

} // namespace

int jov_EnableProfile(bool bResetRules, bool bBlockTrustZone)
{
    XAR_LOG(LOG_DEBUG, "jov_EnableProfile() enter...");
    const std::lock_guard lock(g_ruleBuildLock);

    // Nothing is applied then, so nothing is announced. Where no rules of ours are in force, as after a stop, what can
    // be read is never wider than nothing: it is applied, and the application fails all the same.
    const bool bFilesFree = jov_AreRuleFilesFree();
    if (!bFilesFree && g_lpQelAdapter->HasActiveRuleSets())
        return R_JOV_FILE_HELD;
    if (!bFilesFree)
        XAR_LOG(LOG_FATAL, "jov_EnableProfile() no rules are in force, apply what can be read");
    const int result = ProfileBuild(bBlockTrustZone).Run(bResetRules);
    jov_SendIpc(IPC_CMD_FW_PROFILE_APPLIED);
    return bFilesFree ? result : R_JOV_FAILED;
}
