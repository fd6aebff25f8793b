// Asks the user for a reboot or a restart of IIS, and the scan service to lift and restore its protection.
#include "engine/jov_prompts.h"

#include "base/jov_settings.h"
#include "base/jov_sync.h"
#include "client/libketlintcfgmanager/configure_manager.h"
#include "client/libxaryxproxy/proxy_installer.h"
#include "common/debug_log.h"
#include "companions/tessik.h"

namespace
{

// Windows forgets the key when it starts. While the key lasts, a value of 0 means that the user has been asked.
constexpr char VOLATILE_KEY[] = REG_CLIENT_KEY "\\Volatile";
constexpr char NEED_REBOOT_VALUE[] = "NeedRebootForDrivers";

void SendPrompt(const char* function, const IpcCommand& command, uint32_t payload, const char* request)
{
    if (!g_hJovIPC)
        XAR_LOG(LOG_E, "[%s] g_hJovIPC is NULL. ", function);

    const IpcResult result = jov_SendIpc(command, BytesOf(payload));
    if (result.failedStep == IpcResult::Send)
        XAR_LOG(LOG_E, "[%s] Failure on sending IPC", function);
    else if (!result)
        XAR_LOG(LOG_E, "[%s] Failure on setting data to IPC buffer", function);
    XAR_LOG(LOG_D, "[%s] Finish sending IPC to ask user to %s", function, request);
}

void MarkRebootPending()
{
    // Created along with the volatile key, the client key would be volatile too, and refuse ordinary subkeys.
    RegistryKey key;
    jov_OpenClientKey(KEY_READ, key, JOV_KEY_ROOT);
    if (key.Create(HKEY_LOCAL_MACHINE, VOLATILE_KEY, KEY_ALL_ACCESS, REG_OPTION_VOLATILE) != ERROR_SUCCESS)
        return;

    XAR_LOG(LOG_I, "[PopUpRebootMsg]Need to pop up a warning msg to reboot. ");
    key.WriteDword(NEED_REBOOT_VALUE, 0);
}

// Reads the mark of a fresh installation, and clears it.
bool TakeNewInstalledMark()
{
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, REG_JOV_KEY, KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_E, "[PromptRestartIIS]RegOpenKeyEx() for RIXNewInstalled failed.");
        return false;
    }

    DWORD mark = 0;
    DWORD type = REG_DWORD;
    if (key.ReadDword(RIX_NEW_INSTALLED_VALUE, mark, &type) != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_E, "[PromptRestartIIS]RegQueryValueEx() for RIXNewInstalled failed.");
        type = REG_DWORD;
    }

    const DWORD cleared = 0;
    key.Write(RIX_NEW_INSTALLED_VALUE, type, &cleared, sizeof cleared);
    return mark != 0;
}

// The guards that live now, and the request of the first.
CXarJovLock g_unlockLock;
unsigned g_unlocks = 0;
std::optional<IpcCommand> g_unlockCommand;

void SendLockRequest(bool bLock)
{
    if (g_unlockCommand)
        jov_SendIpc(*g_unlockCommand, BytesOf(uint32_t{bLock}));
    else
        CXarJovRixAdapter::NotifyLockResource(bLock);
}

} // namespace

// The messages are sent under the lock, so that an unlock and a lock never overtake each other.
CResourceUnlock::CResourceUnlock(std::optional<IpcCommand> command)
{
    const std::lock_guard lock(g_unlockLock);
    if (g_unlocks++ != 0)
        return;
    g_unlockCommand = command;
    SendLockRequest(false);
}

CResourceUnlock::~CResourceUnlock()
{
    const std::lock_guard lock(g_unlockLock);
    if (--g_unlocks == 0)
        SendLockRequest(true);
}

bool IsRebootPending()
{
    return ReadMachineDword(VOLATILE_KEY, NEED_REBOOT_VALUE) == 0u;
}

void CXarJovRixAdapter::PromptReboot(uint32_t value)
{
    using namespace KetlIntegration;

    XAR_LOG(LOG_D, "[PromptReboot] Ask user to reboot");
    MarkRebootPending();
    if (GetConfigureManagerInstance().IsEnable(CConfigureId::ID_ASK_REBOOT_FOR_QEL_DRIVER))
        SendPrompt(__func__, IPC_CMD_PROMPT_REBOOT, value, "reboot");
}

void CXarJovRixAdapter::PromptRestartIIS()
{
    XAR_LOG(LOG_FATAL, "[PromptRestartIIS]RIX driver needs to restart IIS.");
    if (!TakeNewInstalledMark())
    {
        XAR_LOG(LOG_D, "[PromptRestartIIS]The IPC command for popup has been already sent.");
        return;
    }

    XAR_LOG(LOG_D, "[PromptRestartIIS] Ask user to restart IIS");
    if (RegistryKey misc; jov_OpenClientKey(KEY_ALL_ACCESS, misc, JOV_KEY_MISC) == ERROR_SUCCESS)
    {
        // Untyped, as the rest of the client has always found it.
        const DWORD alert = 1;
        XAR_LOG(LOG_I, "[PromptRestartIIS]Need to pop up a warning msg to restart IIS.");
        misc.Write("AlertQELConflictIIS7", REG_NONE, &alert, sizeof alert);
    }
    SendPrompt(__func__, IPC_CMD_PROMPT_RESTART_IIS, 0, "restart IIS");
}

bool GetIisVersion(DWORD& major, DWORD& minor)
{
    constexpr char IIS_KEY[] = REG_SERVICES_KEY "\\W3SVC\\Parameters";

    const auto storedMajor = ReadMachineDword(IIS_KEY, "MajorVersion");
    const auto storedMinor = ReadMachineDword(IIS_KEY, "MinorVersion");
    if (!storedMajor || !storedMinor)
        return false;
    major = *storedMajor;
    minor = *storedMinor;
    return true;
}

// IIS 7.0 and the web proxy's TDI driver get in each other's way after a filter driver was installed.
bool CXarJovRixAdapter::CheckQELConflictIIS7()
{
    DWORD major = 0;
    DWORD minor = 0;
    const bool bIis7 = GetIisVersion(major, minor) && major == 7 && minor < 5;
    if (bIis7)
        XAR_LOG(LOG_WARNING, "[CheckQELConflictIIS7] This machine has IIS 7");

    const bool bTdiDriver = CYxProxyInstaller().IsYxTdiDriverInstalled();
    XAR_LOG(LOG_DEBUG, "[CheckQELConflictIIS7]bIsTdiDriverInstalled = %d.", bTdiDriver);

    const bool bConflict = bIis7 && bTdiDriver && !IsWindows2k8SP2orLater();
    XAR_LOG(LOG_DEBUG, "[CheckQELConflictIIS7]AlertQELConflictIIS7 = %d", bConflict);
    return bConflict;
}

IpcCommand ChooseLockCommand()
{
    return FlowEnabled("File_Protection_by_TESSAN") ? IPC_CMD_LOCK_RESOURCE : IPC_CMD_LOCK_RESOURCE_UNPROTECTED;
}

void CXarJovRixAdapter::NotifyLockResource(bool bLock)
{
    XAR_LOG(LOG_DEBUG, "[NotifyLockResource] Enter NotifyLockResource");
    jov_SendIpc(ChooseLockCommand(), BytesOf(uint32_t{bLock}));
    XAR_LOG(LOG_DEBUG, "[NotifyLockResource] Leave NotifyLockResource");
}
