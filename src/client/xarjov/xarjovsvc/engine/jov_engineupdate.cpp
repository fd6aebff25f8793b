// Takes over newer drivers and a newer network-virus pattern, and tells the client what is in place.
#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/text.h"
#include "engine/jov_enginebinding.h"
#include "engine/jov_prompts.h"
#include "engine/jov_xarjovrixadapter.h"

namespace
{

constexpr char UPDATE_DONE_EVENT[] = "XarJov_CgiOnUpdate_6C41F0B2_7E95_4D3A_8B27_90F5A1C3D864";

static_assert(R_JOV_UPDATE_SIGNALLED == WAIT_TIMEOUT);

uint32_t NewestPatternIn(CXarJovRixAdapter& adapter, const std::string& folder)
{
    char file[MAX_PATH + 1] = {};
    return adapter.GetCurrentPatternVer(folder.c_str(), file, sizeof file);
}

// 0.0.0 when the folder lacks the driver.
JovDriverVersion DriverVersionIn(CXarJovRixAdapter& adapter, const std::string& folder, JovDriverKind kind)
{
    JovDriverVersion version;
    return adapter.GetCurrentEngineVer(kind, &version, folder.c_str()) == R_JOV_SUCCESS ? version : JovDriverVersion{};
}

JovDriverVersions DriverVersionsIn(CXarJovRixAdapter& adapter, const std::string& folder, const char* age)
{
    JovDriverVersions versions;
    for (const JovDriver& driver : JOV_DRIVERS)
    {
        const JovDriverVersion& version = versions[driver.kind] = DriverVersionIn(adapter, folder, driver.kind);
        XAR_LOG(LOG_DEBUG, "The version of %s %s driver under [%s] = [%u.%u.%u]", age, driver.name, folder,
                version.major, version.minor, version.build);
    }
    return versions;
}

// The pattern in use is kept, for an engine that cannot load the new one.
void ReplacePattern(const std::string& tempFolder, const std::string& updateFolder, uint32_t current, uint32_t offered)
{
    const std::string name = FormatText("yxf%d.ptn", offered);
    if (!CopyFileA((tempFolder + name).c_str(), (updateFolder + name).c_str(), FALSE))
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::UpdateComponent(...) fail to copy firewall pattern!!");
        return;
    }
    CXarJovRixAdapter::DeleteAllPattern(tempFolder, offered + 1);
    CXarJovRixAdapter::DeleteAllPattern(g_szAppPath, current);
}

void MoveToClientFolder(const std::string& updateFolder)
{
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::UpdateComponent(...) Update source path = [%s]", updateFolder);
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::UpdateComponent(...) Home path = [%s]", g_szAppPath);
    if (EqualsNoCase(updateFolder, g_szAppPath))
    {
        XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::UpdateComponent(...) Update source is home directory, skip file moving");
        return;
    }
    XAR_LOG(LOG_DEBUG,
            "CXarJovRixAdapter::UpdateComponent(...) Update source is NOT home directory, perform file moving");
    CXarJovRixAdapter::MoveAllFiles(updateFolder.c_str(), g_szAppPath, true);
}

// The update process waits on an event. Only when that cannot wake it is the listener told instead.
// Returns how the event was found, or nothing when there is none.
std::optional<DWORD> AnnounceUpdate(bool bChanged, uint32_t pattern)
{
    const UniqueHandle event(
        OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, jov_GlobalObjectName(UPDATE_DONE_EVENT).c_str()));
    const auto state = event ? std::optional(WaitForSingleObject(event.Get(), 0)) : std::nullopt;
    if (state == WAIT_TIMEOUT)
    {
        SetEvent(event.Get());
        XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::UpdateComponent(...) signal update done event. error = %d",
                GetLastError());
        return state;
    }

    XAR_LOG(LOG_DEBUG,
            "CXarJovRixAdapter::UpdateComponent(...) fail to open UpdateDone event or event is singaled, "
            "hUpdateDone = 0x%x, dwRet = %d, error = %d",
            event.Get(), state.value_or(0), GetLastError());
    if (bChanged)
        jov_AnnounceComponents(pattern);
    return state;
}

// Each driver of the platform is in the system's driver folder as the update folder offered it, or, where that had
// none, as the client folder has it, from which the installers take it. A missing or failed installer leaves none
// there, or the one before it, and so does an offered file that another program kept from being moved.
bool AreNewDriversInPlace(const JovDriverVersions& offered)
{
    const std::string systemFolder = jov_GetSystemDriverFolder();
    for (const JovDriver& driver : JOV_DRIVERS)
    {
        JovDriverVersion installed;
        JovDriverVersion delivered = offered[driver.kind];
        if (driver.platform != g_dwOperationSystemID ||
            (CXarJovRixAdapter::GetDriverVersionIn(systemFolder, driver.kind, installed) == R_JOV_SUCCESS &&
             (delivered != JovDriverVersion{} ||
              CXarJovRixAdapter::GetDriverVersionIn(g_szAppPath, driver.kind, delivered) == R_JOV_SUCCESS) &&
             installed == delivered))
            continue;

        XAR_LOG(LOG_FATAL,
                "CXarJovRixAdapter::UpdateComponent(...) the new %s driver is not in place, [%u.%u.%u] is installed "
                "and [%u.%u.%u] was delivered",
                driver.name, installed.major, installed.minor, installed.build, delivered.major, delivered.minor,
                delivered.build);
        return false;
    }
    return true;
}

bool DoDriversRun()
{
    const JovServiceStatus status = CXarJovRixAdapter::GetRixDriverStatus();
    if (status != JOV_SERVICE_RUNNING)
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::UpdateComponent(...) the new drivers do not run, status = %u", status);
    return status == JOV_SERVICE_RUNNING;
}

} // namespace

int CXarJovRixAdapter::UpdateComponent(const char* lpcszPath, bool* restarted)
{
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::UpdateComponent(lpcszPath = %s) enter...", lpcszPath ? lpcszPath : "");
    *restarted = false;
    if (!lpcszPath || !IsPathWritable(lpcszPath))
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::UpdateComponent(...) with invalid parameter, error = %d",
                GetLastError());
        return R_JOV_RIX_BAD_UPDATE_PATH;
    }

    const std::string updateFolder = WithTrailingBackslash(lpcszPath);
    const std::string tempFolder = updateFolder + JOV_DOWNLOAD_FOLDER;
    const uint32_t currentPattern = NewestPatternIn(*this, g_szAppPath);
    const uint32_t offeredPattern = NewestPatternIn(*this, tempFolder);
    const bool bNewPattern = currentPattern < offeredPattern;

    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::UpdateComponent(...) Update path = [%s]", updateFolder);
    bool bNewEngine = false;
    IsNewEngineAvailable(updateFolder.c_str(), &bNewEngine);
    DriverVersionsIn(*this, g_szAppPath, "current");
    const JovDriverVersions offeredDrivers = DriverVersionsIn(*this, updateFolder, "new");
    const JovDriverVersions installedDrivers = jov_GetInstalledDriverVersions(jov_GetRecordedDriverVersions());

    // Drivers change only once a reboot that is due has come: what it is to settle would only be asked for again.
    const bool bDeferred = bNewEngine && IsRebootPending();
    if (bDeferred)
    {
        XAR_LOG(LOG_W, "CXarJovRixAdapter::UpdateComponent(...) the new drivers wait for the reboot that is due");
        bNewEngine = false;
    }

    bool bScanningPaused = false;
    JovDriverSetup drivers = JovDriverSetup::Installed;
    bool bEngineStarted = true;
    {
        const CResourceUnlock unlocked(ChooseLockCommand());
        uint32_t status = 0;
        if (const int error = GetServiceStatus(&status))
        {
            XAR_LOG(
                LOG_FATAL,
                "CXarJovRixAdapter::UpdateComponent(...) GetServiceStatus() return %d. UpdateComponent() will exit. ",
                error);
            return error;
        }

        const bool bInstalled = status != JOV_SERVICE_NOT_INSTALLED;
        *restarted = bInstalled && bNewEngine;
        bScanningPaused = bInstalled && !bNewEngine && bNewPattern;
        if (*restarted)
            StopJovService();
        if (bScanningPaused)
            EnablePym(false);

        if (bNewPattern)
            ReplacePattern(tempFolder, updateFolder, currentPattern, offeredPattern);
        if (bNewEngine)
            drivers = ReplaceEngine(updateFolder, offeredDrivers, bEngineStarted);
    }
    const int result = bScanningPaused ? EnablePym(true) : R_JOV_SUCCESS;

    // An engine that waits for a reboot was not started, and takes the rules at the next start.
    if (!bEngineStarted)
        *restarted = false;

    // A copy or a move may have failed, so the pattern is read from the client folder again.
    // The current pattern is never deleted, even if the engine library that finds patterns is gone now.
    // The drivers are recorded as installed, whatever came of the update; one that the update took out and could not
    // put back keeps the version that it had. What reached the client folder and the driver folder is news, and only
    // that.
    uint32_t pattern = currentPattern;
    if (bNewPattern || bNewEngine)
        pattern = std::max(pattern, NewestPatternIn(*this, g_szAppPath));
    bool bRecordChanged = false;
    SetComponentReg(jov_GetInstalledDriverVersions(installedDrivers), pattern, bRecordChanged);
    const auto event = AnnounceUpdate(bRecordChanged, offeredPattern ? pattern : 0);
    if (drivers == JovDriverSetup::NotInPlace || drivers == JovDriverSetup::PartlyAwaitingReboot)
        return R_JOV_FAILED;
    if (bDeferred || drivers == JovDriverSetup::AwaitingReboot || drivers == JovDriverSetup::RebootFirst)
        return R_JOV_RIX_NEED_REBOOT;
    return event.value_or(result);
}

// The engine library is among the files that may be replaced, and no connection outlives it.
JovDriverSetup CXarJovRixAdapter::ReplaceEngine(const std::string& updateFolder, const JovDriverVersions& offered,
                                                bool& bStarted)
{
    CloseEngineConnection();
    ForgetEngineState();
    UnloadRixApi();
    UnloadQelApi();

    JovDriverSetup drivers = JovDriverSetup::RebootFirst;
    if (RemoveDriversFor("CXarJovRixAdapter::UpdateComponent"))
    {
        // The old drivers go with the reboot, and only then can the new ones go in. Marked as due, it keeps a
        // driver step that finds them stopped from removing and installing again until then.
        PromptReboot(1);
    }
    else
    {
        MoveToClientFolder(updateFolder);
        drivers = SetUpDrivers();

        // An installer that fails or is missing shows only in its driver: it is not there, or the old one still is
        // and may run. Beside drivers that wait for the reboot, that fails the update too.
        if (drivers == JovDriverSetup::Installed && !(AreNewDriversInPlace(offered) && DoDriversRun()))
            drivers = JovDriverSetup::NotInPlace;
        else if (drivers == JovDriverSetup::AwaitingReboot && !AreNewDriversInPlace(offered))
            drivers = JovDriverSetup::PartlyAwaitingReboot;
    }

    // The drivers were just set up: the start's own driver step would only run the installers again. Drivers that
    // wait for a reboot keep the engine stopped until then, as they keep a start at its driver step.
    LoadRixApi();
    LoadQelApi();
    bStarted = drivers == JovDriverSetup::Installed || drivers == JovDriverSetup::NotInPlace;
    if (bStarted)
        StartJovServiceWith(false);
    return drivers;
}

bool CXarJovRixAdapter::IsNewEngineAvailable(const char* updateFolder, bool* available)
{
    if (!updateFolder)
    {
        XAR_LOG(LOG_E, "[IsNewEngineAvailable] Update source is NULL err = %u", ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!available)
    {
        XAR_LOG(LOG_E, "[IsNewEngineAvailable] Output buffer is NULL err = %u", ERROR_INVALID_PARAMETER);
        return false;
    }

    const std::string systemFolder = jov_GetSystemDriverFolder();
    XAR_LOG(LOG_DEBUG, "[IsNewEngineAvailable] Update source = [%s], driver folder = [%s], platform ID = [%u]",
            updateFolder, systemFolder, g_dwOperationSystemID);

    *available = false;
    for (const JovDriver& driver : JOV_DRIVERS)
    {
        if (driver.platform != g_dwOperationSystemID)
            continue;

        // A driver that is not installed needs no update: the start installs it.
        const JovDriverVersion installed = DriverVersionIn(*this, systemFolder, driver.kind);
        const JovDriverVersion offered = DriverVersionIn(*this, updateFolder, driver.kind);
        if (installed.major == 0 && installed.minor == 0)
        {
            XAR_LOG(LOG_DEBUG, "[IsNewEngineAvailable] JOV service is stopped, skip updating");
        }
        else if (offered > installed)
        {
            XAR_LOG(LOG_DEBUG, "[IsNewEngineAvailable] New engine is available in update source folder");
            *available = true;
        }
    }
    XAR_LOG(LOG_DEBUG, "[IsNewEngineAvailable] Is there any new driver available for this platform = [%u]", *available);
    return true;
}

int CXarJovRixAdapter::GetCurrentEngineVer(JovDriverKind kind, JovDriverVersion* version, const char* folder)
{
    if (!version)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::GetCurrentEngineVer(...) with invalid parameter.");
        return R_JOV_RIX_BAD_VERSION_OUTPUT;
    }
    if (folder)
        return GetDriverVersionIn(folder, kind, *version);

    const EngineApi engine;
    if (!engine->yxJovGetVersion)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::GetCurrentEngineVer(...) g_fpQelJovGetVersion == NULL");
        return R_JOV_RIX_NO_GET_VERSION;
    }
    YxJovEngineVersion running{};
    if (const int error = engine->yxJovGetVersion(m_context, nullptr, &running, nullptr, nullptr))
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::GetCurrentEngineVer(...) g_fpQelJovGetVersion failed=%d", error);
        return R_JOV_RIX_GET_VERSION_FAILED;
    }
    *version = {running.major, running.minor, running.build};
    return R_JOV_SUCCESS;
}
