// The registry values that the engine's service and its drivers read when they start.
#include "client/libxaryxproxy/windows_version.h"
#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"
#include "companions/tessik.h"
#include "engine/jov_xarjovrixadapter.h"

namespace
{

constexpr char APP_FILTER_VALUE[] = "AppFilter";

// The firewall's own switch counts only while the client's is on.
DWORD ReadUseTessan()
{
    const DWORD enabled = ReadMachineDword(REG_CLIENT_KEY "\\ServiceSwitch", "EnableTessan").value_or(1);
    const auto own = enabled ? ReadMachineDword(REG_JOV_KEY, "JOVUseTessan") : std::nullopt;
    return own ? *own != 0 : enabled;
}

void WriteHookIpv6(const RegistryKey& parameters, bool bHook)
{
    if (const LSTATUS error = parameters.WriteDword("HookIpv6", bHook))
        XAR_LOG(LOG_E, "[QEL][JOV][IPv6]EnableIPv6Support() RegSetValueEx failed. Error=%d", error);
    else
        XAR_LOG(LOG_DEBUG, "[QEL][JOV][IPv6]EnableIPv6Support() Enable hookIpv6");
}

} // namespace

void CXarJovRixAdapter::CreateQelJovRegistryKey()
{
    RegistryKey key;
    if (const LSTATUS error = key.Create(HKEY_LOCAL_MACHINE, REG_QEL_JOV_KEY, KEY_ALL_ACCESS))
    {
        XAR_LOG(LOG_E, "[QEL][JOV]CreateQelJovRegistryKey() Create Key for [%s] failed. Error=%d", REG_QEL_JOV_KEY,
                error);
        return;
    }

    const auto write = [&](const char* name, DWORD value) {
        const LSTATUS error = key.WriteDword(name, value);
        if (error)
            XAR_LOG(LOG_E, "[QEL][JOV]CreateQelJovRegistryKey() RegSetValueEx failed. Error=%d", error);
        return !error;
    };

    if (key.Query(APP_FILTER_VALUE, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]CreateQelJovRegistryKey(), keep (AppFilter): %d",
                key.ReadDwordOr(APP_FILTER_VALUE, 0));
    else if (const bool bFilter = FlowEnabled("Enable_Application_Filter"); write(APP_FILTER_VALUE, bFilter))
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]CreateQelJovRegistryKey() Configure Appfilter = %d", bFilter);

    if (write("NoTessan", 1))
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]CreateQelJovRegistryKey() Disable TESSAN dependency");

    if (const DWORD useTessan = ReadUseTessan(); write("UseTessan", useTessan))
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]CreateQelJovRegistryKey() Set UseTessan = %d", useTessan);
}

void CXarJovRixAdapter::CancelJovServiceDependency()
{
    CreateQelJovRegistryKey();

    RegistryKey key;
    if (const LSTATUS openError = key.Open(HKEY_LOCAL_MACHINE, REG_QEL_JOV_KEY, KEY_READ | KEY_WRITE))
        XAR_LOG(LOG_E, "[QEL][JOV]CancelJovServiceDependency() Open Key failed. Try to create [%s]. Error=%d",
                REG_QEL_JOV_KEY, openError);
    else if (const LSTATUS writeError = key.WriteDword("CancelDependency", 1))
        XAR_LOG(LOG_E, "[QEL][JOV]CancelJovServiceDependency() RegSetValueEx failed. Error=%d", writeError);
    else
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]CancelJovServiceDependency() Enable CancelDependency");
}

void CXarJovRixAdapter::EnableApplicationFilterForKestor()
{
    if (GetProxyKind() != PROXY_KIND_KESTOR || !IsWindows8OrLater())
        return;

    // The log says "disable", but the filter is switched on.
    RegistryKey key;
    if (const LSTATUS openError = key.Open(HKEY_LOCAL_MACHINE, REG_QEL_JOV_KEY, KEY_WRITE))
        XAR_LOG(LOG_E, "%s - fail to oepn reg [%s] with win32 error [%d]", __func__, REG_QEL_JOV_KEY, openError);
    else if (const LSTATUS writeError = key.WriteDword(APP_FILTER_VALUE, 1))
        XAR_LOG(LOG_E, "%s - fail to disable application filter with win32 error [%d]", __func__, writeError);
    else
        XAR_LOG(LOG_I, "%s - disable application filter on Windows 8 due to Kestor support", __func__);
}

void CXarJovRixAdapter::EnableIPv6Support(bool bHook)
{
    RegistryKey key;
    if (g_dwOperationSystemID == JOV_OS_BEFORE_NT6)
    {
        const char* path = REG_SERVICES_KEY "\\yxrix\\Parameters";
        if (const LSTATUS error = key.Open(HKEY_LOCAL_MACHINE, path, KEY_READ | KEY_WRITE))
            XAR_LOG(LOG_E, "[QEL][JOV][IPv6]EnableIPv6Support() Open Key failed. Try to create [%s]. Error=%d", path,
                    error);
        else
            WriteHookIpv6(key, bHook);
        return;
    }

    for (const char* path : {REG_SERVICES_KEY "\\YxLwf\\Parameters", REG_SERVICES_KEY "\\YxWfp\\Parameters"})
    {
        DWORD disposition = 0;
        if (const LSTATUS error =
                key.Create(HKEY_LOCAL_MACHINE, path, KEY_WRITE, REG_OPTION_NON_VOLATILE, &disposition))
            XAR_LOG(LOG_E, "[QEL][JOV][IPv6]EnableIPv6Support() Create Key failed [%s], dwRet=%d Error=%d", path,
                    disposition, error);
        else
            WriteHookIpv6(key, bHook);
    }
}
