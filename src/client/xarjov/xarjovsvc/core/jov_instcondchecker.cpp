/*
 * Works out whether the firewall should be installed by asking the policies first and the client's
 * own switches afterwards. A check takes in a waiting pack, selects a policy for the local
 * addresses in three location modes and writes the outcome to the registry. The decision then
 * reads those values back, unless the client may configure the firewall itself. Fetching and
 * publishing take separate named mutexes, one after the other.
 */
#include "core/jov_instcondchecker.h"

#include "base/jov_policyinfo.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "core/jov_application.h"
#include "core/jov_lifecycle.h"
#include "core/jov_policypack.h"
#include "core/jov_policyselection.h"
#include "network/jov_xarjovnetcontrol.h"
#include "rules/jov_xarjovruletable.h"

#include <source_location>

namespace
{

constexpr char IN_OFFICE_VALUE[] = "info_server_in_setting";
constexpr char OUT_OF_OFFICE_VALUE[] = "info_server_out_setting";

// Answers a question, with its scope and its answer in the diagnostic log.
template <class Question>
bool Traced(const char* function, Question question, std::source_location where = std::source_location::current())
{
    // The default argument is evaluated where Traced is called, so this is the line of the asking
    // function.
    const int line = static_cast<int>(where.line());
    CDebugLogA trace(where.file_name(), line, function);
    const bool answer = question();
    trace.Log(LOG_INFO, line, "ret=[%u]", answer);
    trace.MarkExit(line);
    return answer;
}

bool _get_client_info(XarServerClientInfo& client)
{
    return Traced(__func__, [&] { return jov_GetXarServerClientInfo(client) == 0; });
}

bool _should_enable_jov_for_nth_ip(JovLocalAddress& entry, JovLocationMode mode)
{
    return Traced(__func__, [&] {
        XarServerClientInfo client;
        uint32_t policyId = 0;
        JovPolicyInfo policy;
        // The order matters: the client information feeds the selection, and the selection gives
        // the ID that is read next. A failure at any step counts as no.
        return _get_client_info(client) && jov_GetPolicy(g_szProfileSetPath, entry, client, policyId, mode) == 0 &&
               jov_ReadPolicyInfo(policyId, policy) == 0 &&
               CXarJovRuleTable::IsValidSecurityLevel(policy.securityLevel) && policy.enableJov == 1;
    });
}

bool FetchPolicyAndCheckAnyIp(JovLocationMode mode)
{
    const AutoGuard<mlock> guard(std::make_unique<mlock>(L"XarJovFetchPolicyMutex"));
    // Sets the folder and profile paths that the update and the policy selection below depend on.
    jov_GetProfileName();
    jov_UpdateProfile();
    if (g_lpJovNetControl)
        g_lpJovNetControl->RetrieveNicInfo();
    if (jov_GetLocalIpList() != 0)
        return false;

    bool enabled = false;
    for (JovLocalAddress& entry : jov_CopyLocalAddresses())
    {
        // The |= calls the function even when enabled is already true, which || would not. If the
        // second of three addresses says yes, the in-office mode looks at two and the current mode
        // at three.
        enabled |= _should_enable_jov_for_nth_ip(entry, mode);

        // The service's own selection is published for every address, so it must not stop at the first.
        if (enabled && mode != JOV_LOCATION_CURRENT)
            break;
    }
    return enabled;
}

void PublishInstallConditionInfo()
{
    const bool inOffice = FetchPolicyAndCheckAnyIp(JOV_LOCATION_IN_OFFICE);
    const bool outOfOffice = FetchPolicyAndCheckAnyIp(JOV_LOCATION_OUT_OF_OFFICE);
    // The answer is dropped. This run is for the policies it selects, so it comes last, right
    // before the addresses are copied for publishing.
    FetchPolicyAndCheckAnyIp(JOV_LOCATION_CURRENT);
    const std::vector<JovLocalAddress> addresses = jov_CopyLocalAddresses();

    const AutoGuard<mlock> guard(std::make_unique<mlock>(L"XarJovStatusMutex"));
    jov_SetJovRegValue(IN_OFFICE_VALUE, inOffice);
    jov_SetJovRegValue(OUT_OF_OFFICE_VALUE, outOfOffice);
    jov_SetJovRegValue("info_addr_cnt", static_cast<DWORD>(addresses.size()));
    for (const JovLocalAddress& entry : addresses)
    {
        jov_SetJovRegValue(FormatText("info_plcy%d", entry.index).c_str(), entry.policyId);
        jov_SetJovRegValue(FormatText("info_priv%d", entry.index).c_str(), entry.privilege);
    }
}

bool IsLocalSwitchOn(DWORD JovLocalPrivilege::*setting)
{
    JovLocalPrivilege privilege;
    return jov_GetLocalPrivilege(privilege) == 0 && privilege.*setting == 1;
}

bool IsPublishedAsOn(const char* name)
{
    // Anything but 0 counts as on here, while the local switches have to be exactly 1.
    DWORD value = 0;
    jov_GetJovRegValue(name, value);
    return value != 0;
}

bool _client_has_jov_control_privilege()
{
    return Traced(__func__, [] { return IsLocalSwitchOn(&JovLocalPrivilege::AllowConfigJOV); });
}

bool _should_enable_jov_for_client_side_setting()
{
    return Traced(__func__, [] { return IsLocalSwitchOn(&JovLocalPrivilege::EnableJOV); });
}

bool _should_enable_jov_for_server_side_in_office_group_setting()
{
    return Traced(__func__, [] { return IsPublishedAsOn(IN_OFFICE_VALUE); });
}

bool _should_enable_jov_for_server_side_out_office_group_setting()
{
    return Traced(__func__, [] { return IsPublishedAsOn(OUT_OF_OFFICE_VALUE); });
}

bool CheckInstallCondition()
{
    // Has to come first, because the two server-side questions below only read what this has
    // published.
    PublishInstallConditionInfo();
    // With this privilege the server's settings have no say: AllowConfigJOV 1 and EnableJOV 0 give
    // false, even if info_server_in_setting is 1.
    if (_client_has_jov_control_privilege())
        return _should_enable_jov_for_client_side_setting();
    return _should_enable_jov_for_server_side_in_office_group_setting() ||
           _should_enable_jov_for_server_side_out_office_group_setting();
}

} // namespace

bool jov_ShouldInstall()
{
    return Traced("should_install", [] {
        if (jov_IsModuleInitialized())
        {
            // The check takes in a waiting pack and rebuilds the address list. A running service must follow.
            const bool answer = CheckInstallCondition();
            // Signalled whatever the answer is, since a no has taken in the pack and rebuilt the
            // list just the same.
            if (!jov_IsStopping())
                jov_SignalApplyProfile();
            return answer;
        }
        if (!jov_InitializeModule())
            return false;
        // Set up only after a successful initialisation, and run once the answer has been worked
        // out.
        const ScopeExit finalize(jov_FinalizeModule);
        return CheckInstallCondition();
    });
}
