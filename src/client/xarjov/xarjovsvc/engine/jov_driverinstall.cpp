// The sequences that install and remove the filter drivers.
#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "client/libketlintcfgmanager/configure_manager.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/service_handles.h"
#include "engine/jov_prompts.h"
#include "engine/jov_xarjovrixadapter.h"

namespace
{

using Adapter = CXarJovRixAdapter;

// The exit codes with which the installers ask for a reboot.
constexpr DWORD EXIT_ENVIRONMENT_CORRUPTED = 0x20010002;
constexpr DWORD EXIT_IM_NEEDS_REBOOT = 0xa0010400;
constexpr DWORD EXIT_LWF_NEEDS_REBOOT = 0x20010001;

constexpr JovInstallerStep ENVIRONMENT_CHECK[] = {
    {JOV_OS_BEFORE_NT6, "<''><CLIENT_PATH><JOV_RIX_INSTALLER><''> -c", EXIT_ENVIRONMENT_CORRUPTED, true},
};

constexpr JovInstallerStep IM_PREPARATION[] = {
    {JOV_OS_BEFORE_NT6, "<''><CLIENT_PATH><JOV_RIX_INSTALLER><''> -X1"},
};

constexpr JovInstallerStep INSTALLATION[] = {
    {JOV_OS_BEFORE_NT6,
     "<''><CLIENT_PATH><JOV_RIX_INSTALLER><''> -ir <''><CLIENT_PATH><JOV_RIX_INF_FILE><''> "
     "<_REG_ROOT_QEL_JOV> <_REG_JOV_IM_INF_NAME>",
     EXIT_IM_NEEDS_REBOOT, true},
    {JOV_OS_NT6_OR_LATER,
     "<''><CLIENT_PATH><JOV_LWF_INSTALLER><''> -i <''><CLIENT_PATH><JOV_LWF_INF_FILE><''> "
     "<_REG_ROOT_QEL_JOV> <_REG_JOV_LWF_INF_NAME>",
     EXIT_LWF_NEEDS_REBOOT, true},
    {JOV_OS_NT6_OR_LATER, "<''><CLIENT_PATH><JOV_WFP_INSTALLER><''> -i <''><CLIENT_PATH><JOV_WFP_INF_FILE><''> "
                          "<_REG_ROOT_QEL_JOV> <_REG_JOV_WFP_INF_NAME>"},
};

// The intermediate driver is removed everywhere: it may have survived an upgrade of Windows.
constexpr JovInstallerStep REMOVAL[] = {
    {JOV_EVERY_PLATFORM,
     "<''><CLIENT_PATH><JOV_RIX_INSTALLER><''> -ur <QEL_COMPONENT_RIX> <_REG_ROOT_QEL_JOV> <_REG_JOV_IM_INF_NAME>"},
    {JOV_OS_NT6_OR_LATER,
     "<''><CLIENT_PATH><JOV_LWF_INSTALLER><''> -u <QEL_COMPONENT_LWF> <_REG_ROOT_QEL_JOV> <_REG_JOV_LWF_INF_NAME>"},
    {JOV_OS_NT6_OR_LATER, "<''><CLIENT_PATH><JOV_WFP_INSTALLER><''> -u <''><CLIENT_PATH><JOV_WFP_INF_FILE><''> "
                          "<_REG_ROOT_QEL_JOV> <_REG_JOV_WFP_INF_NAME>"},
};

constexpr char ENVIRONMENT_CORRUPTED_TEXT[] =
    "[QEL][JOV][InstallRixDriver] Environment is corrupted, skip installation and prompt to reboot";

bool IsBeforeNt6()
{
    return g_dwOperationSystemID == JOV_OS_BEFORE_NT6;
}

// True when an installer asks for a reboot.
bool RunScript(std::span<const JovInstallerStep> script)
{
    bool bNeedReboot = false;
    Adapter::ExecuteFirewallDriverInstaller(script, bNeedReboot);
    return bNeedReboot;
}

JovDriverSetup AskForReboot(JovDriverSetup wait = JovDriverSetup::RebootFirst)
{
    Adapter::PromptReboot(1);
    return wait;
}

JovDriverSetup FinishInstallation()
{
    if (Adapter::CheckQELConflictIIS7())
        Adapter::PromptRestartIIS();
    return JovDriverSetup::Installed;
}

void WriteDriverSettings()
{
    using namespace KetlIntegration;

    Adapter::CreateQelJovRegistryKey();
    Adapter::EnableIPv6Support(GetConfigureManagerInstance().IsEnable(CConfigureId::ID_ENABLE_IPV6_LISTENING));
    if (Adapter::IsWindows2k())
        Adapter::CancelJovServiceDependency();
}

bool IsEnvironmentCorrupted()
{
    const bool bCorrupted = RunScript(ENVIRONMENT_CHECK);
    if (bCorrupted)
        XAR_LOG(LOG_W, "%s", ENVIRONMENT_CORRUPTED_TEXT);
    return bCorrupted;
}

bool IsImDriverBeingDeleted()
{
    const bool bMarked = Adapter::RIX_MarkForDelete();
    XAR_LOG(LOG_DEBUG, "[QEL][JOV][InstallRixDriver] Below Vista = [%u]", IsBeforeNt6());
    if (!bMarked || !IsBeforeNt6())
        return false;
    XAR_LOG(LOG_W, "[QEL][JOV][InstallRixDriver]RIX driver is marked for delete.");
    return true;
}

void RemoveOldDriverIfPresent()
{
    if (!ServiceHandles(JOV_OLD_DRIVER_SERVICE))
    {
        XAR_LOG(LOG_DEBUG, "[QEL][JOV][InstallRixDriver]OpenService failed. LastError=%d.", GetLastError());
        return;
    }
    XAR_LOG(LOG_DEBUG, "[QEL][JOV][InstallRixDriver] Need to remove RIX driver.");
    if (!Adapter::RemoveDriver())
        XAR_LOG(LOG_E, "[QEL][JOV]Fail to remove the previous RIX driver");
}

bool ShouldUseSignedDriver()
{
    if (!Adapter::IsWindowsXPor2003())
        return false;

    XAR_LOG(LOG_DEBUG, "[QEL][JOV][InstallRixDriver] [XP] [Replace]");
    XAR_LOG(LOG_DEBUG, "szUpdatePath = [%s]", g_szAppPath);
    const bool bPresent = PathExists(jov_ClientPath("YX_RIX.sys.signed"));
    if (!bPresent)
        XAR_LOG(LOG_DEBUG, "signed driver file does not exist, skip");
    return bPresent;
}

// True when an installer asks for a reboot.
bool RunInstallers()
{
    const bool bSigned = ShouldUseSignedDriver();
    const CResourceUnlock unlocked;
    if (bSigned)
        Adapter::ReplaceWithSignedDriver(true);
    const ScopeExit restoreFiles([bSigned] {
        if (!bSigned)
            return;
        XAR_LOG(LOG_DEBUG, "[QEL][JOV][InstallRixDriver] [XP] [Restore]");
        Adapter::ReplaceWithSignedDriver(false);
    });

    RunScript(IM_PREPARATION);
    jov_SetRixParameters();
    const bool bNeedReboot = RunScript(INSTALLATION);
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]After ExecuteQELUtility. bNeedReboot=%d", bNeedReboot);
    return bNeedReboot;
}

JovDriverSetup InstallAfresh()
{
    RemoveOldDriverIfPresent();
    if (IsEnvironmentCorrupted())
        return AskForReboot();

    if (RunInstallers())
    {
        XAR_LOG(LOG_W, "[QEL][JOV][InstallRixDriver]Need Reboot.");
        return AskForReboot(JovDriverSetup::AwaitingReboot);
    }

    XAR_LOG(LOG_DEBUG, "[QEL][JOV][InstallRixDriver]RIX driver is installed now.");
    jov_SetJovRegValue(RIX_NEW_INSTALLED_VALUE, 1);
    return FinishInstallation();
}

} // namespace

// An update records the drivers itself, once it knows whether the new ones run.
int CXarJovRixAdapter::InstallRixDriver()
{
    const JovDriverSetup drivers = SetUpDrivers();
    RecordInstalledDrivers();
    return drivers == JovDriverSetup::Installed ? R_JOV_SUCCESS : R_JOV_RIX_NEED_REBOOT;
}

JovDriverSetup CXarJovRixAdapter::SetUpDrivers()
{
    WriteDriverSettings();

    // Drivers that do not run while a reboot is due wait for it: they start with the boot, or can go in only after
    // it. No installer runs until then, not even the check, which would only ask for the same reboot again.
    const JovServiceStatus status = GetRixDriverStatus();
    if (status != JOV_SERVICE_RUNNING && IsRebootPending())
    {
        XAR_LOG(LOG_W, "[InstallRixDriver]Need reboot. ");
        return JovDriverSetup::RebootFirst;
    }

    if (IsEnvironmentCorrupted() || IsImDriverBeingDeleted())
        return AskForReboot();
    if (status == JOV_SERVICE_RUNNING)
    {
        XAR_LOG(LOG_DEBUG, "[QEL][JOV][InstallRixDriver]RIX driver was installed before. ");
        return FinishInstallation();
    }

    if (status == JOV_SERVICE_STOPPED)
    {
        constexpr char CALLER[] = "CXarJovRixAdapter::InstallRixDriver";
        if (RemoveDriversFor(CALLER) && IsBeforeNt6())
        {
            XAR_LOG(LOG_W, "%s - %s", CALLER, ENVIRONMENT_CORRUPTED_TEXT);
            return AskForReboot();
        }
    }
    return InstallAfresh();
}

bool CXarJovRixAdapter::UninstallRixDriver(bool& bNeedReboot)
{
    XAR_LOG(LOG_D, "[UninstallRixDriver] >>>");
    bool bRun = false;
    {
        const CResourceUnlock unlocked;
        bRun = ExecuteFirewallDriverInstaller(REMOVAL, bNeedReboot);
    }
    XAR_LOG(LOG_D, "[UninstallRixDriver] Ret = [%u], reboot(%d)", bRun, bNeedReboot);
    XAR_LOG(LOG_D, "[UninstallRixDriver] <<<");
    return bRun;
}

bool CXarJovRixAdapter::RemoveDriversFor(const char* caller)
{
    bool bNeedReboot = false;
    const bool bRun = UninstallRixDriver(bNeedReboot);
    XAR_LOG(LOG_D, "%s - Uninstall driver, ret = %d, reboot=%d", caller, bRun, bNeedReboot);
    return bNeedReboot;
}
