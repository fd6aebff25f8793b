// The filter drivers as the machine has them: their services and files, and the Windows versions that matter.
#include "engine/jov_drivers.h"

#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"
#include "common/seam.h"
#include "common/service_handles.h"
#include "common/text.h"
#include "engine/jov_xarjovrixadapter.h"

namespace
{

constexpr DWORD REMOVAL_BUDGET_MS = 10000;
constexpr DWORD REMOVAL_POLL_MS = 500;

JovServiceStatus GetStatusOf(const ServiceHandles& driver)
{
    if (!driver)
    {
        XAR_LOG(LOG_DEBUG, "[QEL][JOV][GetRixDriverStatus] driver is not installed. LastError=%d", GetLastError());
        return JOV_SERVICE_NOT_INSTALLED;
    }

    const SERVICE_STATUS status = driver.QueryStatus().value_or(SERVICE_STATUS{});
    const bool bRunning = status.dwCurrentState == SERVICE_RUNNING;
    if (bRunning)
        XAR_LOG(LOG_DEBUG, "[QEL][JOV][GetRixDriverStatus] driver is running. ");
    else
        XAR_LOG(LOG_DEBUG, "[QEL][JOV][GetRixDriverStatus] driver is not running. ");
    XAR_LOG(LOG_DEBUG,
            "[QEL][JOV][GetRixDriverStatus] QueryServiceStatus() CheckPoint=%d, ControlsAccepted=%d, CurrentState=%d, "
            "ServiceSpecificExitCode=%d, ServiceType=%d, WaitHint=%d, Win32ExitCode=%d ErrorCode=%d.",
            status.dwCheckPoint, status.dwControlsAccepted, status.dwCurrentState, status.dwServiceSpecificExitCode,
            status.dwServiceType, status.dwWaitHint, status.dwWin32ExitCode, GetLastError());
    return bRunning ? JOV_SERVICE_RUNNING : JOV_SERVICE_STOPPED;
}

void StopOldDriver(const ServiceHandles& driver)
{
    driver.RequestStop();
    for (DWORD timeLeft = REMOVAL_BUDGET_MS; const auto status = driver.QueryStatus(); timeLeft -= REMOVAL_POLL_MS)
    {
        if (status->dwCurrentState != SERVICE_STOP_PENDING || timeLeft == 0)
        {
            XAR_LOG(LOG_ERROR,
                    "CXarJovRixAdapter::RemoveDriver() service status is stopped, or time out, dwTimeOut = %d",
                    timeLeft);
            return;
        }
        g_seam.Sleep(REMOVAL_POLL_MS);
    }
}

// A deleted service stays until it has stopped and nobody has it open.
void WaitUntilOldDriverIsGone()
{
    for (DWORD timeLeft = REMOVAL_BUDGET_MS; timeLeft != 0 && ServiceHandles(JOV_OLD_DRIVER_SERVICE);
         timeLeft -= REMOVAL_POLL_MS)
    {
        XAR_LOG(LOG_ERROR, "CXarJovRixAdapter::RemoveDriver() RIX still exist, try to close it, dwTimeOut = %d",
                timeLeft);
        g_seam.Sleep(REMOVAL_POLL_MS);
    }
}

bool CopyDriverFile(const std::string& source, const std::string& destination)
{
    const bool bCopied = CopyFileA(source.c_str(), destination.c_str(), FALSE);
    if (!bCopied)
        XAR_LOG(LOG_FATAL, "[ReplaceWithSignedDriver] [XP] Copy fail [%d]", GetLastError());
    return bCopied;
}

bool IsWindowsVersion(DWORD major, DWORD minor)
{
    return g_osVersion.dwMajorVersion == major && g_osVersion.dwMinorVersion == minor;
}

} // namespace

std::string jov_GetSystemDriverFolder()
{
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\drivers\\";
}

JovServiceStatus CXarJovRixAdapter::GetRixDriverStatus()
{
    // Without the service manager nothing could be installed either, so nobody is sent to try.
    ServiceHandles handles;
    if (!handles.manager)
    {
        XAR_LOG(LOG_E, "[QEL][JOV][GetRixDriverStatus]Open service manager failed");
        return JOV_SERVICE_RUNNING;
    }

    JovServiceStatus worst = JOV_SERVICE_RUNNING;
    for (const JovDriver& driver : JOV_DRIVERS)
    {
        if (driver.platform != g_dwOperationSystemID)
            continue;

        XAR_LOG(LOG_DEBUG, "[QEL][JOV][GetRixDriverStatus] Checking %s driver status", driver.service);
        handles.Open(driver.service);
        const JovServiceStatus status = GetStatusOf(handles);
        if (worst == JOV_SERVICE_RUNNING || status == JOV_SERVICE_NOT_INSTALLED)
            worst = status;
    }
    return worst;
}

bool CXarJovRixAdapter::RIX_MarkForDelete()
{
    RegistryKey key;
    DWORD deleteFlag = 0;
    if (const LSTATUS openError = key.Open(HKEY_LOCAL_MACHINE, REG_SERVICES_KEY "\\yxrix"))
        XAR_LOG(LOG_E, "[RIX_MarkForDelete] Failed to open the yxrix key, err = %u", openError);
    else if (const LSTATUS readError = key.ReadDword("DeleteFlag", deleteFlag))
        XAR_LOG(LOG_E, "[RIX_MarkForDelete] Failed to read the delete flag, err = %u", readError);

    XAR_LOG(LOG_DEBUG, "[RIX_MarkForDelete] dwDeleteFlag = [%u]", deleteFlag);
    return deleteFlag != 0;
}

bool CXarJovRixAdapter::RemoveDriver()
{
    ServiceHandles driver(JOV_OLD_DRIVER_SERVICE);
    if (!driver.manager)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::RemoveDriver() fail to open service control manager, error = %d",
                GetLastError());
        return false;
    }
    if (!driver)
    {
        XAR_LOG(LOG_ERROR,
                "CXarJovRixAdapter::RemoveDriver() fail to open RIX service or RIX driver is not exist. error = %d",
                GetLastError());
        return false;
    }

    StopOldDriver(driver);
    const bool bDeleted = DeleteService(driver.service.Get());
    if (!bDeleted)
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::RemoveDriver() fail to delete driver, error = %d", GetLastError());
    if (!CloseServiceHandle(driver.service.Release()))
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::RemoveDriver() fail to close RIX service handle, error = %d",
                GetLastError());

    if (bDeleted)
        WaitUntilOldDriverIsGone();
    return bDeleted;
}

// The signed files serve only to get through the installation; the driver that runs afterwards is the current one.
void CXarJovRixAdapter::ReplaceWithSignedDriver(bool bReplace)
{
    const char* driverFile = JOV_DRIVERS[JOV_DRIVER_IM].file;
    for (const char* name : {driverFile, "YX_RIX.inf", "YX_RIX.cat", "YX_RIXMP.inf"})
    {
        const std::string file = jov_ClientPath(name);
        const std::string saved = file + ".current";
        if (bReplace)
        {
            CopyDriverFile(file, saved);
            CopyDriverFile(file + ".signed", file);
        }
        else if (CopyDriverFile(saved, file))
        {
            DeleteFileA(saved.c_str());
        }
    }

    if (!bReplace)
    {
        const std::string installed = jov_GetSystemDriverFolder() + driverFile;
        XAR_LOG(LOG_DEBUG, "szDriverPathInSystemFolder = [%s]", installed);
        CopyDriverFile(jov_ClientPath(driverFile), installed);
    }
}

bool CXarJovRixAdapter::IsWindows2k()
{
    return IsWindowsVersion(5, 0);
}

bool CXarJovRixAdapter::IsWindowsXPor2003()
{
    return g_osVersion.dwPlatformId == VER_PLATFORM_WIN32_NT && (IsWindowsVersion(5, 1) || IsWindowsVersion(5, 2));
}

// 6.1 to 6.3 do not count, in spite of the name.
bool CXarJovRixAdapter::IsWindows2k8SP2orLater()
{
    return g_osVersion.dwMajorVersion >= 10 ||
           (IsWindowsVersion(6, 0) && ToUpper(TextOf(g_osVersion.szCSDVersion)) >= "SERVICE PACK 2");
}
