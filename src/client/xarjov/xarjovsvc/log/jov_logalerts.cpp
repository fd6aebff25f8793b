#include "log/jov_logalerts.h"

#include "base/jov_state.h"
#include "client/libketlintcfgmanager/configure_manager.h"
#include "common/client_keys.h"
#include "common/data_reg.h"
#include "common/debug_log.h"
#include "common/text.h"
#include "companions/tessik.h"
#include "network/jov_localaddresses.h"

#include <cstring>

namespace
{

constexpr char FUNCTION[] = "CXarJovLogManager::FlushLog";

// The firewall's bit among the notifications that a user may decide on.
constexpr DWORD NOTIFY_FIREWALL = 0x1;

DWORD TakeDword(CDataRegQueryValue& batch)
{
    DWORD value = 0;
    if (batch.result == ERROR_SUCCESS && batch.data.size() == sizeof value)
        memcpy(&value, batch.data.data(), sizeof value);
    batch.MoveNext();
    return value;
}

// A user who may not configure the firewall can still be allowed to ask for its alerts.
std::optional<bool> ReadUserOverride()
{
    if (!FlowEnabled("Allow_Client_Override_Notification_Setting"))
        return std::nullopt;

    CDataRegQueryValue batch;
    batch.AddValue(REG_ROOT_LOCAL_MACHINE, L"" REG_JOV_KEY, L"AllowConfigJOV", REG_DWORD);
    batch.AddValue(REG_ROOT_LOCAL_MACHINE, L"" REG_MISC_KEY, L"CONotifyMask", REG_DWORD);
    batch.AddValue(REG_ROOT_LOCAL_MACHINE, L"" REG_MISC_KEY, L"CONotifySetting", REG_DWORD);
    batch.QueryValues(0);
    const DWORD allowConfig = TakeDword(batch);
    const DWORD mask = TakeDword(batch);
    const DWORD setting = TakeDword(batch);
    if (allowConfig != 0 || !(mask & NOTIFY_FIREWALL))
        return std::nullopt;
    return (setting & NOTIFY_FIREWALL) != 0;
}

} // namespace

CXarJovAlertMaker::CXarJovAlertMaker(bool bEnableAlert) : m_bEnableAlert(bEnableAlert)
{
    for (const JovLocalAddress& entry : jov_CopyLocalAddresses())
        m_addresses.push_back({entry.address.ToString(), entry.alertEnabled});
}

std::optional<SXAR_JOV_ALERT> CXarJovAlertMaker::MakeIfDue(const SXAR_JOV_LOG_ITEM& record)
{
    const bool bEnableAlert = IsSwitchedOn(record);
    XAR_LOG(LOG_D, "%s - bEnableAlert(%d), lpsLogSetPtr->sJovLogItem.byDirection(%d)", FUNCTION, bEnableAlert,
            record.byDirection);
    if (!bEnableAlert || record.byDirection != JOV_LOG_OUTBOUND || !IsAllowedByClient())
        return std::nullopt;

    SXAR_JOV_ALERT alert{.dwTime = record.dwTime, .dwProtocol = record.wProtocol, .dwPort = record.wPort};
    CopyText(alert.szRemoteAddress, TextOf(record.szRemoteAddress));
    CopyText(alert.szProcessPath, TextOf(record.szProcessPath));
    return alert;
}

void jov_SendAlert(const SXAR_JOV_ALERT& alert)
{
    XAR_LOG(LOG_D, "%s - Start to send JOV alert message", FUNCTION);
    jov_SendIpc(IPC_CMD_FW_ALERT, BytesOf(alert));
}

bool CXarJovAlertMaker::IsSwitchedOn(const SXAR_JOV_LOG_ITEM& record)
{
    XAR_LOG(LOG_D, "%s - Start to send JOV alert message. g_nNumOfNic(%d)", FUNCTION, m_addresses.size());
    const auto local = std::ranges::find(m_addresses, TextOf(record.szLocalAddress), &AddressSwitch::address);
    const bool bEnableAlert = local != m_addresses.end() ? local->alertEnabled : m_bEnableAlert;
    XAR_LOG(LOG_D, "%s - bEnableAlert(%d)", FUNCTION, bEnableAlert);
    if (bEnableAlert)
        return true;

    const std::optional<bool> userOverride = GetUserOverride();
    if (userOverride)
        XAR_LOG(LOG_D, "%s - bEnableAlert(%d)", FUNCTION, *userOverride);
    return userOverride.value_or(false);
}

std::optional<bool> CXarJovAlertMaker::GetUserOverride()
{
    if (!std::exchange(m_bUserOverrideRead, true))
        m_userOverride = ReadUserOverride();
    return m_userOverride;
}

bool CXarJovAlertMaker::IsAllowedByClient()
{
    using namespace KetlIntegration;
    if (!m_allowedByClient)
        m_allowedByClient = GetConfigureManagerInstance().IsEnable(CConfigureId::ID_ENABLE_FIREWALL_ALERT);
    return *m_allowedByClient;
}
