#include "core/jov_switches.h"

#include "base/jov_clientinfo.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "core/jov_application.h"
#include "engine/jov_xarjovrixadapter.h"
#include "log/jov_xarjovlogmanager.h"
#include "network/jov_localaddresses.h"

namespace
{

// True when the value had to be written.
bool StoreIfChanged(const char* name, DWORD current, bool wanted)
{
    if ((current != 0) == wanted)
        return false;
    const int result = jov_SetJovRegValue(name, wanted);
    XAR_LOG(LOG_DEBUG, "set %s = %d, dwRet = %d", name, wanted, result);
    return true;
}

} // namespace

bool jov_SetConfig(bool firewall, bool ids, bool alert)
{
    XAR_LOG(LOG_DEBUG, "jovSetConfig() enter...");
    JovLocalPrivilege current;
    jov_GetLocalPrivilege(current);
    if (!current.AllowConfigJOV)
        return false;

    const bool firewallChanged = StoreIfChanged(JOV_VALUE_FIREWALL, current.EnableJOV, firewall);
    if (firewallChanged)
        g_lpQelAdapter->EnableJov(firewall, false);
    const bool idsChanged = StoreIfChanged(JOV_VALUE_IDS, current.EnableIDS, ids);
    const bool alertChanged = StoreIfChanged(JOV_VALUE_ALERT, current.EnableJOVAlert, alert);

    // An application takes the alert switch along.
    if (firewallChanged || idsChanged)
    {
        jov_SignalApplyProfile();
    }
    else if (alertChanged)
    {
        if (g_lpJovLog)
            g_lpJovLog->SetAlertEnabled(alert);
        jov_SetAlertOfAllAddresses(alert);
    }
    return true;
}

std::optional<int> jov_SwitchFirewall(bool bEnable)
{
    JovLocalPrivilege current;
    jov_GetLocalPrivilege(current);
    if (!current.AllowConfigJOV || !StoreIfChanged(JOV_VALUE_FIREWALL, current.EnableJOV, bEnable))
        return std::nullopt;

    const int result = g_lpQelAdapter->EnableJov(bEnable, false);
    if (result == 0)
        jov_SignalApplyProfile();
    return result;
}

void jov_SwitchAlert(bool bEnable)
{
    jov_SetJovRegValue(JOV_VALUE_ALERT, bEnable);
    jov_SetJovRegValue(JOV_VALUE_ALERT_IS_USERS, 1);
    if (g_lpJovLog)
        CXarJovRixAdapter::ForwardToLogManager(bEnable);
    jov_SetAlertOfAllAddresses(bEnable);
}
