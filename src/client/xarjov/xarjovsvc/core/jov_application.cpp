#include "core/jov_application.h"

#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "common/seam.h"
#include "containment/jov_wifiblock.h"
#include "containment/jov_xarjovopp.h"
#include "core/jov_cutshort.h"
#include "core/jov_enableprofile.h"
#include "core/jov_orders.h"
#include "core/jov_policypack.h"
#include "network/jov_localaddresses.h"

namespace
{

constexpr DWORD APPLY_MUTEX_WAIT_MS = 5000;

// The two Wi-Fi settings when they cannot be read, and when the policy leaves the matter to the user.
constexpr DWORD WIFI_SETTING_UNKNOWN = MAXDWORD;
constexpr DWORD WIFI_SETTING_LEAVE_ALONE = 2;

DWORD RunUnderApplyMutex(DWORD timeoutMs, const std::function<void()>& work)
{
    if (!g_hApplyMutex)
        return WAIT_FAILED;
    const DWORD waitResult = g_seam.WaitForSingleObject(g_hApplyMutex.Get(), timeoutMs);
    if (IsMutexWon(waitResult))
    {
        const ScopeExit release([] { ReleaseMutex(g_hApplyMutex.Get()); });
        work();
    }
    return waitResult;
}

void ApplyStandingOrders()
{
    bool bBlockTrustZone = false;
    if (!jov_RenewIssuedQuarantine())
        CXarJovOpp().EnableOpp(false, bBlockTrustZone);
}

void ApplyWifiAndWiredSettings()
{
    const auto read = [](const char* name) {
        DWORD value = 0;
        return ReadRegDword(WHITE_SSID_SUBKEY, name, value) ? value : WIFI_SETTING_UNKNOWN;
    };
    const DWORD whiteList = read("EnableWhiteListSSID");
    const DWORD blockWired = read("EnableBlockWiredNetwork");
    if (whiteList != WIFI_SETTING_LEAVE_ALONE && blockWired != WIFI_SETTING_LEAVE_ALONE)
        BlockSSIDandWired(whiteList, blockWired);
}

} // namespace

DWORD jov_WithApplyMutex(const std::function<void()>& work)
{
    const DWORD waitResult = RunUnderApplyMutex(APPLY_MUTEX_WAIT_MS, work);
    jov_CompleteCutShortApplication();
    return waitResult;
}

void jov_CompleteCutShortApplication()
{
    // No waiting: another holder of the mutex comes here too when it is done.
    jov_WhileApplicationOwed([] { return IsMutexWon(RunUnderApplyMutex(0, [] { jov_ApplyProfile(false, true); })); });
}

JovApplicationResult jov_RunApplication(bool bShowAlert)
{
    JovApplicationResult result;
    result.update = jov_UpdateProfile();
    result.apply = jov_ApplyProfile(false, true);
    jov_TerminateConnection(bShowAlert);
    return result;
}

int jov_SignalApplyProfile()
{
    int result = 0;
    jov_WithApplyMutex([&] { result = jov_RunApplication(false).apply; });
    return result;
}

int jov_ApplyProfile(bool bNoRetryIP, bool bNoSetMacAddr)
{
    XAR_LOG(LOG_DEBUG, "jov_ApplyProfile(bNoRetryIP = %d, bNoSetMacAddr = %d) enter...", bNoRetryIP, bNoSetMacAddr);
    jov_NoteApplicationBegun();
    if (g_nNumOfNic <= 0)
    {
        XAR_LOG(LOG_FATAL, "jov_ApplyProfile() return due to no NIC");
        return R_JOV_FAILED;
    }
    if (!bNoSetMacAddr)
        g_lpQelAdapter->SetNicInfo(JOV_NIC_CHANGED, true);
    if (!bNoRetryIP && !g_lpQelAdapter->IsServiceRunning())
        jov_GetLocalIpList();

    const int result = jov_EnableProfile(true, false);
    if (result == R_JOV_FILE_HELD)
        return result;
    ApplyStandingOrders();
    ApplyWifiAndWiredSettings();
    XAR_LOG(LOG_DEBUG, "jov_ApplyProfile() leave..., dwRet = %d", result);
    return result;
}
