// The exports: each checks what the host passed, finds its object and hands on. No exception leaves one.
#include "jov_xarjovsvc.h"

#include "base/jov_platform.h"
#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/boundary.h"
#include "common/mbwc.h"
#include "common/text.h"
#include "core/jov_application.h"
#include "core/jov_changes.h"
#include "core/jov_componentupdate.h"
#include "core/jov_instcondchecker.h"
#include "core/jov_lifecycle.h"
#include "core/jov_logon.h"
#include "core/jov_orders.h"
#include "core/jov_policydata.h"
#include "core/jov_service.h"
#include "core/jov_switches.h"
#include "core/jov_xarjovdump.h"
#include "log/jov_xarjovlogmanager.h"
#include "network/jov_localaddresses.h"
#include "rules/jov_xarjovruletable.h"

// What passes through from below must be what the public header promises.
static_assert(JOV_E_RULE_NOT_FOUND == R_JOV_RIX_RULE_NOT_FOUND && JOV_E_NEED_REBOOT == R_JOV_RIX_NEED_REBOOT &&
              JOV_E_BUFFER_TOO_SMALL == R_JOV_RIX_BUFFER_TOO_SMALL);
static_assert(+JOV_STATUS_RUNNING == JOV_SERVICE_RUNNING && +JOV_STATUS_NOT_INSTALLED == JOV_SERVICE_NOT_INSTALLED &&
              +JOV_STATUS_STOPPED == JOV_SERVICE_STOPPED && +JOV_STATUS_NO_DRIVER == JOV_SERVICE_NO_DRIVER);
static_assert(JOV_UPLOAD_FIREWALL == JOV_LOG_REPORT_TYPE_ALL && JOV_UPLOAD_NETWORK_VIRUS == JOV_LOG_REPORT_TYPE_NV);

namespace
{

// The frame of an export. A body without a result has succeeded.
template <class Body>
int Export(const char* name, Body body) noexcept
{
    return GuardBoundary<int>(name, JOV_E_INTERNAL, [&]() -> int {
        if constexpr (std::is_void_v<decltype(body())>)
            return body(), JOV_OK;
        else
            return body();
    });
}

template <class Body>
int WithAdapter(const char* name, Body body, JovResult missing = JOV_E_NOT_INITIALIZED) noexcept
{
    if (g_lpQelAdapter)
        return Export(name, body);
    XAR_LOG(LOG_E, "%s - g_lpQelAdapter is not initialized.", name);
    return missing;
}

template <class Body>
int WithLog(const char* name, Body body, JovResult missing) noexcept
{
    if (g_lpJovLog)
        return Export(name, body);
    XAR_LOG(LOG_E, "%s - Failed", name);
    return missing;
}

// The results of orders go to the log only; the host is told of success in any case.
void LogResult(const char* name, int result)
{
    XAR_LOG(LOG_I, "%s - Result=%d", name, result);
}

template <class T>
bool IsOutput(T* address, uint32_t count = 1)
{
    return count != 0 && count <= SIZE_MAX / sizeof(T) && IsWritableMemory(address, count * sizeof(T));
}

} // namespace

// The module

int dllInitialize()
{
    return Export(__func__, [] { return jov_InitializeModule() ? JOV_OK : JOV_E_UNSUPPORTED_PLATFORM; });
}

int dllFinalize()
{
    return Export(__func__, jov_FinalizeModule);
}

bool should_install()
{
    return GuardBoundary(__func__, false, jov_ShouldInstall);
}

// The engine's service and drivers

int jovInstallService(const wchar_t* displayName)
{
    if (jov_IsWindows9x())
    {
        XAR_LOG(LOG_FATAL, "jovInstallService() does not support 9x platform.");
        return JOV_E_WINDOWS_9X;
    }
    return WithAdapter(__func__, [&] { return g_lpQelAdapter->InstallService(displayName); });
}

int jovUninstallService()
{
    return WithAdapter(__func__, [] { return g_lpQelAdapter->UninstallService(); });
}

int jovUpgradeService(const wchar_t* displayName)
{
    int result = jovUninstallService();
    if (result == JOV_OK)
        result = jovInstallService(displayName);
    if (result != JOV_OK)
        XAR_LOG(LOG_FATAL, "jovUpgradeService() failed, dwRet = %d", result);
    return result;
}

int jovInstallRixDriver()
{
    return WithAdapter(__func__, CXarJovRixAdapter::InstallRixDriver);
}

int jovUpdateJov()
{
    if (WithAdapter(__func__, jov_UpdateRixComponent) == JOV_OK)
        return JOV_OK;
    XAR_LOG(LOG_FATAL, "jovUpdateJov() failed");
    return JOV_E_UPDATE;
}

int jovStartService()
{
    return WithAdapter(__func__, jov_StartService);
}

int jovStopService()
{
    return WithAdapter(__func__, jov_StopService);
}

// Policies and orders

int jovApplyProfile()
{
    return Export(__func__, [name = __func__] {
        JovApplicationResult result;
        const DWORD waitResult = jov_WithApplyMutex([&] { result = jov_RunApplication(false); });
        if (!IsMutexWon(waitResult))
        {
            XAR_LOG(LOG_E, "%s - WaitForSingleObject Failed(%d)", name, waitResult);
            return JOV_E_APPLY_PROFILE;
        }
        LogResult(name, result.update | result.apply);
        return result.update == 0 && result.apply == 0 ? JOV_OK : JOV_E_APPLY_PROFILE;
    });
}

int jovSetAllPolicyInfo(uint32_t* failed, const void* data, uint32_t size)
{
    if (!IsOutput(failed))
        return JOV_E_INVALID_ARGUMENT;
    *failed = true;
    if (jov_IsWindows9x())
        return JOV_E_WINDOWS_9X;
    if (size == 0 || !IsReadableMemory(data, size))
        return JOV_E_INVALID_ARGUMENT;
    return Export(__func__, [&] { *failed = !jov_SetAllPolicyInfo(data, size); });
}

int jovApplyOpp()
{
    return WithAdapter(__func__, [] { jov_WithApplyMutex([] { LogResult("jovApplyOpp", jov_ApplyOpp()); }); });
}

int jovApplyCnq(uint32_t isolate)
{
    return WithAdapter(__func__, [&] {
        LogResult("jovApplyCnq", jov_ApplyNetworkQuarantine(isolate == 1));
        jov_CompleteCutShortApplication();
    });
}

int jovTerminateConnection(uint32_t showAlert)
{
    return WithAdapter(__func__, [&] { LogResult("jovTerminateConnection", jov_TerminateConnection(showAlert)); });
}

int jovResolveRegForAPF()
{
    return Export(__func__, [name = __func__] {
        const std::vector<std::wstring> settings = jov_CopyUnresolvedApfReg();
        XAR_LOG(LOG_D, "%s - Unresolved registry key amount = %d", name, static_cast<int>(settings.size()));
        const bool anyResolves = std::ranges::any_of(settings, [](const std::wstring& setting) {
            wchar_t path[MAX_PATH];
            return JOVGetAppFilterSetting(setting.c_str(), JOV_APP_KIND_REGISTRY, path, MAX_PATH) == 0;
        });
        return anyResolves ? JOV_OK : JOV_E_NOTHING_RESOLVED;
    });
}

// Changes on the machine

int jovTriggerIpChange()
{
    return WithAdapter(__func__, CbIpChange);
}

int jovLogonUser(const wchar_t* userName, uint32_t sizeInBytes)
{
    if (sizeInBytes == 0 || !IsReadableMemory(userName, std::min(sizeInBytes, MAX_USER_NAME_BYTES)))
    {
        XAR_LOG(LOG_E, "%s - UserName is NULL!", __func__);
        return JOV_E_NO_USER_NAME;
    }
    return Export(__func__, [&] { return jov_LogonUser(userName, sizeInBytes); });
}

int jovLogoff()
{
    return Export(__func__, jov_Logoff);
}

// Switches

int jovSetConfig(uint32_t firewall, uint32_t ids, uint32_t alert)
{
    return WithAdapter(__func__, [&] { return jov_SetConfig(firewall, ids, alert) ? JOV_OK : JOV_E_NOT_ALLOWED; });
}

int jovEnableJov(uint32_t enable)
{
    if (!g_lpQelAdapter)
    {
        XAR_LOG(LOG_FATAL, "jovEnableJov() failed");
        return JOV_E_ENABLE_JOV;
    }
    return Export(__func__, [&] { return jov_SwitchFirewall(enable).value_or(JOV_E_STATE_NOT_CHANGED); });
}

int jovEnableIds(uint32_t enable)
{
    return WithAdapter(
        __func__, [&] { g_lpQelAdapter->EnableIds(enable); }, JOV_E_ENABLE_IDS);
}

int jovEnableAlert(uint32_t enable)
{
    XAR_LOG(LOG_D, "%s - bEnable:%u", __func__, enable);
    return Export(__func__, [&] { jov_SwitchAlert(enable); });
}

int jovEnableSrvProtection(uint32_t enable)
{
    return WithAdapter(
        __func__, [&] { return g_lpQelAdapter->EnableSrvProtection(enable); }, JOV_OK);
}

// Queries

int jovIsJovEnabled(uint32_t* enabled)
{
    const auto query = [&] {
        if (!IsOutput(enabled))
            return JOV_E_INVALID_ARGUMENT;
        g_lpQelAdapter->IsJovEnabled(enabled);
        return JOV_OK;
    };
    return WithAdapter(__func__, query, JOV_E_IS_JOV_ENABLED);
}

int jovGetServiceStatus(uint32_t* status)
{
    return WithAdapter(__func__, [&]() -> int {
        return IsOutput(status) ? g_lpQelAdapter->GetServiceStatus(status) : JOV_E_INVALID_ARGUMENT;
    });
}

int jovGetTdiVersion(uint16_t* major, uint16_t* minor, uint16_t* build)
{
    return WithAdapter(__func__, [&]() -> int {
        if (!IsOutput(major) || !IsOutput(minor) || !IsOutput(build))
            return JOV_E_INVALID_ARGUMENT;
        return g_lpQelAdapter->GetTDIVersion(major, minor, build);
    });
}

int jovGetExceptionRuleStatus(uint16_t ruleIndex, wchar_t* programPath, uint32_t size)
{
    return WithAdapter(__func__, [&]() -> int {
        if (!IsOutput(programPath, size))
            return JOV_E_INVALID_ARGUMENT;
        return g_lpQelAdapter->GetExceptionRuleStatus(ruleIndex, programPath, size);
    });
}

int jovGetLatestPatternJov(uint32_t, wchar_t* patternFile, uint32_t size)
{
    const auto query = [&] {
        if (!IsOutput(patternFile, size))
            return JOV_E_INVALID_ARGUMENT;
        char file[MAX_PATH + 1] = {};
        g_lpQelAdapter->GetCurrentPatternVer(nullptr, file, sizeof file);
        if (const std::wstring wide = MBWC::MBToWCString(file); !wide.empty())
            CopyText(patternFile, size, wide);
        return JOV_OK;
    };
    return WithAdapter(__func__, query, JOV_E_UPDATE);
}

int jovGetNicCount(uint32_t* count)
{
    if (!IsOutput(count))
        return JOV_E_INVALID_ARGUMENT;
    *count = g_nNumOfNic;
    return JOV_OK;
}

int jovGetPolicyId(uint32_t index, sockaddr_storage* address, uint32_t* policyId, uint32_t* privilege)
{
    return Export(__func__, [&] {
        const std::vector<JovLocalAddress> addresses = jov_CopyLocalAddresses();
        if (index >= addresses.size())
            return JOV_E_BAD_ADDRESS_INDEX;
        if (!IsOutput(address) || !IsOutput(policyId) || !IsOutput(privilege))
            return JOV_E_INVALID_ARGUMENT;

        const JovLocalAddress& entry = addresses[index];
        *address = entry.address;
        *policyId = entry.policyId;
        *privilege = entry.privilege;
        XAR_LOG(LOG_DEBUG, "jovGetPolicyId(%d) IP = %s, PolicyID = %d, Privilege = %d", index, entry.address.ToString(),
                entry.policyId, entry.privilege);
        return JOV_OK;
    });
}

int jovDumpConfig(const char* path)
{
    return Export(__func__, [&] { CXarJovDump().DumpJovConfiguration(path); });
}

// The firewall log

int jovFlushLog()
{
    return WithLog(
        __func__, [] { g_lpJovLog->FlushLog(); }, JOV_E_FLUSH_LOG);
}

int jovSetLogKeepDay(uint32_t days)
{
    Export(__func__, [&] { jov_SetJovRegValue(JOV_VALUE_LOG_KEEP_DAY, days); });
    return WithLog(
        __func__, [&] { g_lpJovLog->SetLogKeepDay(days); }, JOV_E_SET_LOG_KEEP_DAY);
}

int jovReplyLogCount(uint32_t filter, uint32_t ids, uint32_t netVirus)
{
    return WithLog(
        __func__, [&] { g_lpJovLog->ResetTotalCount(filter, ids, netVirus); }, JOV_E_REPLY_LOG_COUNT);
}

int jovRequestLogData(uint32_t maxDuration)
{
    XAR_LOG(LOG_I, "[JOV][jovRequestLogData()] Get log request from server.");
    const auto request = [&] {
        if (g_lpJovLog->IsLastFWLogReportFinished())
            g_lpJovLog->RequestLogData(maxDuration);
        if (g_lpJovLog->IsLastNVLogReportFinished())
            g_lpJovLog->RequestNetVirusLogData();
    };
    return WithLog(__func__, request, JOV_E_REQUEST_LOG_DATA);
}

int jovSendLogDataLater(uint32_t maxDuration)
{
    XAR_LOG(LOG_I, "[JOV][jovSendLogDataLater()] dwMaxDuration = %u", maxDuration);
    return WithLog(
        __func__, [&] { g_lpJovLog->NeedToSendJOVLogData(maxDuration); }, JOV_E_REQUEST_LOG_DATA);
}

int jovSetLogDataSendingResult(uint32_t success, uint32_t upload)
{
    return WithLog(
        __func__, [&] { g_lpJovLog->SetLogDataReportResult(success, upload); }, JOV_E_SET_SENDING_RESULT);
}

int jovSetActiveLogReportFrequency(uint32_t interval)
{
    return WithLog(
        __func__, [&] { g_lpJovLog->SetActiveLogReportFrequency(interval); }, JOV_E_SET_REPORT_FREQUENCY);
}

int jovApplyActiveLogReport(uint32_t enable)
{
    return WithLog(
        __func__, [&] { g_lpJovLog->SetActiveReportEnabled(enable); }, JOV_E_APPLY_ACTIVE_REPORT);
}
