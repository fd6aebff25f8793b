// Drops the connections that were opened under an older policy, by the engine's quarantine action.
#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"
#include "common/seam.h"
#include "containment/jov_xarjovopp.h"

namespace
{

constexpr char GET_SETTING[] = "CXarJovOpp::GetConnectionTerminationSetting";
constexpr char WAITER[] = "CXarJovOpp::StopQuarantineLaterThread";

constexpr DWORD DEFAULT_DURATION_SECONDS = 30;
constexpr DWORD MAX_DURATION_SECONDS = 86400;
constexpr DWORD MAX_DOMAIN_BYTES = 2048;
constexpr DWORD WAITER_END_WAIT_MS = 10000;

CXarJovLock g_waiterLock;
CXarJovThread g_waiter;
std::atomic<bool> g_bWaiting = false;

bool ContainsNoCase(std::string_view text, std::string_view piece)
{
    return ToUpper(text).find(ToUpper(piece)) != std::string::npos;
}

// The list is not split: its whole text has to occur in the client's domain. Nothing when that is unknown.
std::optional<bool> MatchesDomain(const std::string& domainList)
{
    if (domainList.empty())
    {
        XAR_LOG(LOG_D, "%s - [NetworkQuarantine] No Domain list, default MatchedDomain", GET_SETTING);
        return true;
    }

    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, REG_CLIENT_KEY) != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_E, "%s - [NetworkQuarantine] open root reg fail", GET_SETTING);
        return std::nullopt;
    }
    std::string domain;
    if (key.ReadString("Domain", domain, MAX_DOMAIN_BYTES) != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_E, "%s - [NetworkQuarantine] can't get current domain", GET_SETTING);
        return false;
    }
    XAR_LOG(LOG_D, "%s - [NetworkQuarantine] domain list(%s) current domain(%s)", GET_SETTING, domainList, domain);
    return ContainsNoCase(domain, domainList);
}

// True when the time has passed and the service is not stopping.
bool WaitOut(DWORD seconds)
{
    XAR_LOG(LOG_D, "%s - [NetworkQuarantine] >> Postpone stop need to wait(%d) sec", WAITER, seconds);
    if (!g_hExitEvent || seconds == 0)
    {
        XAR_LOG(LOG_E, "%s - [NetworkQuarantine] no exit event or no time to wait", WAITER);
        return false;
    }
    const DWORD waitResult = g_seam.WaitForSingleObject(g_hExitEvent.Get(), seconds * 1000);
    if (waitResult == WAIT_FAILED)
        XAR_LOG(LOG_E, "%s - WaitForSingleObject fail %d", WAITER, GetLastError());
    return waitResult == WAIT_TIMEOUT;
}

void StopQuarantineLaterThread(DWORD seconds)
{
    const bool elapsed = WaitOut(seconds);

    // Cleared first: a cut that begins after the action went off must get a waiter of its own.
    g_bWaiting = false;
    if (elapsed && g_lpQelAdapter)
    {
        g_lpQelAdapter->SetNetworkQuarantine(false);
        XAR_LOG(LOG_D, "%s - [NetworkQuarantine] >> SetNetworkQuarantine(FALSE) done", WAITER);
    }
}

} // namespace

bool CXarJovOpp::GetConnectionTerminationSetting(JovConnectionTermination& setting)
{
    RegistryKey key;
    std::string domainList;
    if (key.Open(HKEY_LOCAL_MACHINE, REG_MISC_KEY) != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_E, "%s - [NetworkQuarantine] open reg fail", GET_SETTING);
    }
    else if (key.ReadString("JOVPolicyWithConnectionResetDomainList", domainList, MAX_DOMAIN_BYTES) != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_D,
                "%s - [NetworkQuarantine] no connection termination domain list. default check connection "
                "termination setting only",
                GET_SETTING);
    }

    const bool reset = key.ReadDwordOr("JOVPolicyWithConnectionReset", 0) == 1;
    const std::optional<bool> bMatchedDomain = MatchesDomain(domainList);
    const bool known = key && bMatchedDomain.has_value();
    if (known)
    {
        const DWORD seconds = key.ReadDwordOr("JOVPolicyWithConnectionResetDurationInSec", DEFAULT_DURATION_SECONDS);
        setting.bCutConnection = *bMatchedDomain && reset;
        setting.bEnableMessage = key.ReadDwordOr("JOVPolicyWithConnectionResetNotification", 0) == 1;
        setting.dwStopQuarantineAfterNSec = seconds <= MAX_DURATION_SECONDS ? seconds : DEFAULT_DURATION_SECONDS;
    }
    XAR_LOG(LOG_D,
            "%s - [NetworkQuarantine] Reset(%d) bMatchedDomain(%d) bCutConnection(%d) bEnableMessage(%d) "
            "dwStopQuarantineAfterNSec(%d)",
            GET_SETTING, reset, bMatchedDomain.value_or(false), setting.bCutConnection, setting.bEnableMessage,
            setting.dwStopQuarantineAfterNSec);
    return known;
}

int CXarJovOpp::TerminateConnection(bool nEnable)
{
    constexpr char function[] = "CXarJovOpp::TerminateConnection";
    if (!m_adapter)
    {
        XAR_LOG(LOG_E, "%s - [NetworkQuarantine] no rix adapter.", function);
        return 0;
    }
    uint32_t bCurrent = 0;
    if (m_adapter->GetNetworkQuarantine(&bCurrent) != 0)
        return 0;
    XAR_LOG(LOG_D, "%s - [NetworkQuarantine] GetNetworkQuarantine() bCurrentSetting(%d) nEnable(%d)", function,
            bCurrent, nEnable);
    if (bCurrent == nEnable)
        return 0;

    if (m_adapter->SetNetworkQuarantine(nEnable) != 0)
        XAR_LOG(LOG_E, "%s - [NetworkQuarantine] no quarantine function, please check QEL version", function);
    else
        XAR_LOG(LOG_D, "%s - [NetworkQuarantine] set QEL quarantine action(%d)", function, nEnable);
    return 0;
}

void CXarJovOpp::StopQuarantineLater(DWORD seconds)
{
    const std::lock_guard lock(g_waiterLock);
    if (g_bWaiting)
    {
        XAR_LOG(LOG_D, "%s - [NetworkQuarantine] only need 1 thread to wait. exit", WAITER);
        return;
    }
    JoinStopQuarantineThread();
    g_bWaiting = true;
    if (!g_waiter.Start(WAITER, [seconds] { StopQuarantineLaterThread(seconds); }))
        g_bWaiting = false;
}

void CXarJovOpp::JoinStopQuarantineThread()
{
    const std::lock_guard lock(g_waiterLock);
    if (!g_waiter.Join(WAITER_END_WAIT_MS))
        g_waiter.Terminate();
    g_bWaiting = false;
}
