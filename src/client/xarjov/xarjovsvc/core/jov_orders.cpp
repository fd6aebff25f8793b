/*
 * Carries out the isolation of the machine, the outbreak order and the cutting of open
 * connections. The orders act through CXarJovOpp; the first two then have jov_EnableProfile bring
 * the profile in line, and the results reach others through registry values and IPC messages.
 * Isolation is serialised by g_quarantineLock, the outbreak order by g_ruleBuildLock.
 */
#include "core/jov_orders.h"

#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "containment/jov_xarjovopp.h"
#include "core/jov_enableprofile.h"
#include "core/jov_rulefiles.h"
#include "engine/jov_xarjovrixadapter.h"
#include "network/jov_localaddresses.h"

namespace
{

// Lets one switch of the isolation run at a time, with its announcement. Taken after the apply mutex and
// before g_ruleBuildLock.
CXarJovLock g_quarantineLock;

bool IsQuarantineIssued()
{
    constexpr char function[] = "jov_ApplyProfile";
    RegistryKey key;
    DWORD issue = 0;
    // If the key cannot be opened, issue stays 0, which means that no order stands.
    if (const LSTATUS opened = key.Open(HKEY_LOCAL_MACHINE, REG_MISC_KEY))
        XAR_LOG(LOG_I, "%s - Open regkey failed(%d).", function, opened);
    else if (const LSTATUS read = key.ReadDword(MISC_VALUE_QUARANTINE_ORDERED, issue))
        XAR_LOG(LOG_I, "%s - Query regkey failed(%d).", function, read);
    else
        XAR_LOG(LOG_I, "%s - cnqIssue = %d", function, issue);
    return issue != 0;
}

void ShowQuarantineAlert()
{
    jov_SendIpc(IPC_CMD_FW_CNQ_ALERT, BytesOf(uint32_t{1}));
}

void AnnounceQuarantine(const char* function, bool isolated)
{
    XAR_LOG(LOG_D, "%s - Prepare to upload sepcial log with data(%d)", function, isolated);
    jov_SendIpc(IPC_CMD_FW_CNQ_STATE, BytesOf(uint32_t{isolated}));
    if (isolated)
    {
        XAR_LOG(LOG_D, "%s - Prepare to pop CNQ alert", function);
        ShowQuarantineAlert();
    }
}

void RecordConnectionReset(const char* function, bool bReset)
{
    RegistryKey key;
    if (const LSTATUS opened = key.Open(HKEY_LOCAL_MACHINE, REG_MISC_KEY, KEY_WRITE))
        XAR_LOG(LOG_E, "%s - [NetworkQuarantine] open reg fail(%d)", function, opened);
    else if (const LSTATUS written = key.WriteDword("JOVPolicyWithConnectionResetStatus", bReset))
        XAR_LOG(LOG_E, "%s - [NetworkQuarantine] set reg fail(%d)", function, written);
}

} // namespace

int jov_ApplyNetworkQuarantine(bool bNew)
{
    XAR_LOG(LOG_D, "%s - Enter...", __func__);
    std::unique_lock lock(g_quarantineLock);
    DWORD current = 0;
    // Read before the switch, because the new state overwrites this value and the comparison below
    // needs the old one.
    ReadRegDword(MISC_SUBKEY, MISC_VALUE_QUARANTINE_STATE, current);
    XAR_LOG(LOG_I, "%s - CNQ Cmd status (current=%d, new=%d)", __func__, current, bNew);

    const int result = CXarJovOpp::EnableNetworkQuarantine(bNew);
    // A failed switch leaves the recorded state alone, so a later order that succeeds is still
    // seen as a change.
    if (result == 0)
        jovSetRegistryKeyValue(MISC_SUBKEY, MISC_VALUE_QUARANTINE_STATE, bNew);
    jov_EnableProfile(false, false);

    // Applications leave an outbreak order out while the machine is isolated. It counts again from here on.
    bool bBlockTrustZone = false;
    if (!bNew && jov_IsEnableOppPortBlock())
        CXarJovOpp().EnableOpp(false, bBlockTrustZone);

    // With 0 recorded, a successful order to isolate is announced. The same order again finds 1
    // and stays silent, though it has been carried out anew.
    if (result == 0 && current != DWORD{bNew})
    {
        XAR_LOG(LOG_D, "%s - CNQ Cmd status was changed", __func__);
        AnnounceQuarantine(__func__, bNew);
    }
    else
    {
        XAR_LOG(LOG_D, "%s - CNQ Cmd status was not changed", __func__);
    }
    // Released only after the announcement, so that messages go out in the order of the switches.
    lock.unlock();

    XAR_LOG(LOG_D, "%s - Leave...,dwRet = %d", __func__, result);
    return result;
}

bool jov_RenewIssuedQuarantine()
{
    // Held from the reading on: a renewal that ended after a lifting would isolate the machine again, unannounced.
    const std::lock_guard lock(g_quarantineLock);
    if (!IsQuarantineIssued())
        return false;
    // The result is not passed on: true tells that an order stands, not that the engine took it.
    CXarJovOpp::EnableNetworkQuarantine(true);
    return true;
}

int jov_ApplyOpp()
{
    XAR_LOG(LOG_D, "%s - Enter...", __func__);
    if (!g_lpQelAdapter->IsServiceRunning())
        jov_GetLocalIpList();

    // The order removes the policy's rule sets; nobody else builds any until they are back.
    const std::lock_guard lock(g_ruleBuildLock);
    // Tested before EnableOpp removes anything, so a refusal leaves the active rule sets in place.
    // Without active sets, held files do not stop the order.
    if (!jov_AreRuleFilesFree() && g_lpQelAdapter->HasActiveRuleSets())
        return R_JOV_FILE_HELD;
    bool bBlockTrustZone = false;
    // Fills in bBlockTrustZone, which the profile needs next, so the two calls cannot change
    // places.
    const int result = CXarJovOpp().EnableOpp(true, bBlockTrustZone);
    jov_EnableProfile(false, bBlockTrustZone);
    XAR_LOG(LOG_D, "%s - Leave(bBlockTrustZone = %d)...,dwRet = %d", __func__, bBlockTrustZone, result);
    return result;
}

int jov_TerminateConnection(bool bShowAlert)
{
    XAR_LOG(LOG_D, "%s - [NetworkQuarantine]Enter...", __func__);
    JovConnectionTermination setting;
    CXarJovOpp::GetConnectionTerminationSetting(setting);
    const bool tellUser = setting.bCutConnection && setting.bEnableMessage;
    // Written for false as well, so that a 1 from an earlier order does not linger. bShowAlert has
    // no influence on it, only on the alert below.
    RecordConnectionReset(__func__, tellUser);

    const int result = CXarJovOpp().TerminateConnection(setting.bCutConnection);
    if (setting.bCutConnection)
        CXarJovOpp::StopQuarantineLater(setting.dwStopQuarantineAfterNSec);
    if (tellUser && bShowAlert)
    {
        XAR_LOG(LOG_D, "%s - [NetworkQuarantine] Prepare to pop CNQ alert", __func__);
        ShowQuarantineAlert();
    }
    return result;
}
