#include "client/libxaryxproxy/proxy_installer.h"

#include "client/libxaryxproxy/console_runner.h"
#include "common/child_process.h"
#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"
#include "common/seam.h"
#include "common/service_handles.h"
#include "common/system_info.h"

namespace
{

constexpr wchar_t NATIVE_INSTALLER[] = L"YxExtIns.exe";
constexpr wchar_t WOW64_INSTALLER[] = L"YxExtIns32.exe";
constexpr size_t MAX_COMMAND_LENGTH = 1025;

// What is done to one plug-in: the installer's options for it, and how the log words it.
struct PluginStep
{
    BrowserPluginKind kind;
    const wchar_t* plainOption;
    const wchar_t* silentOption;
    const char* action;
    const char* wow64Action;
};

using PluginSteps = PluginStep[2];

constexpr PluginSteps INSTALL_STEPS = {
    {BROWSER_PLUGIN_IE, L"-ie", L"-ies", "install IE plug-in", "install IE plug-in (32-bit)"},
    {BROWSER_PLUGIN_FIREFOX, L"-if", L"-ifs", "install Firefox extension", "install Firefox extension (32-bit)"},
};

constexpr PluginSteps UNINSTALL_STEPS = {
    {BROWSER_PLUGIN_IE, L"-ue", L"-ues", "uninstall IE plug-in", "uninstall IE plug-in (32-bit)"},
    {BROWSER_PLUGIN_FIREFOX, L"-uf", L"-ufs", "uninstall Firefox extension", "uninstall Firefox extension(32-bit)"},
};

// The installer runs of one operation.
class InstallerRuns
{
public:
    InstallerRuns(const char* function, std::wstring folder) : m_function(function), m_folder(std::move(folder)) {}

    bool Run(const wchar_t* program, const std::wstring& options, const char* action) const;
    bool RunSteps(const PluginSteps& steps, DWORD kinds, bool bPlain, const std::wstring& ieArgument,
                  const std::wstring& firefoxArgument) const;

private:
    const char* m_function;
    std::wstring m_folder;
    DWORD m_timeoutMs = GetBrowserPluginInstallTimeout();
};

bool InstallerRuns::Run(const wchar_t* program, const std::wstring& options, const char* action) const
{
    const std::wstring command = QuoteArgument(m_folder + L'\\' + program) + L' ' + options;
    XAR_LOGW(LOG_D, L"%S - run command [%s]", m_function, command);

    // A quote cannot be escaped in a program's path, and a line cut to fit would be another command.
    const bool sound = m_folder.find(L'"') == m_folder.npos && command.size() <= MAX_COMMAND_LENGTH;
    DWORD exitCode = STILL_ACTIVE;
    if (!sound || !SyncExecuteProcessForConsole(command, false, exitCode, m_timeoutMs))
    {
        XAR_LOG(LOG_E, "%s - fail to %s", m_function, action);
        return false;
    }

    if (exitCode == 0)
        XAR_LOG(LOG_D, "%s - %s successfully", m_function, action);
    else
        XAR_LOG(LOG_E, "%s - fail to %s with QEL error code [%d]", m_function, action, exitCode);
    return exitCode == 0;
}

bool InstallerRuns::RunSteps(const PluginSteps& steps, DWORD kinds, bool bPlain, const std::wstring& ieArgument,
                             const std::wstring& firefoxArgument) const
{
    bool allSucceeded = true;
    for (const PluginStep& step : steps)
    {
        if (!(kinds & step.kind))
            continue;
        const std::wstring options = std::wstring(bPlain ? step.plainOption : step.silentOption) + L' ' +
                                     QuoteArgument(step.kind == BROWSER_PLUGIN_IE ? ieArgument : firefoxArgument);
        allSucceeded &= Run(NATIVE_INSTALLER, options, step.action);
        if (IsNative64BitWindows())
            allSucceeded &= Run(WOW64_INSTALLER, options, step.wow64Action);
    }
    return allSucceeded;
}

bool IsInstallLogEnabled()
{
    return ReadMachineDword(REG_MISC_KEY, "EnableYxInstallLog") == 1u;
}

bool IsFirstInstallation()
{
    return ReadMachineDword(REG_MISC_KEY, "BrowserPluginFirstInstallation").value_or(1) == 1;
}

} // namespace

bool CYxProxyInstaller::InstallBrowserPlugin(const std::wstring& folder, const std::wstring& ieArgument,
                                             const std::wstring& firefoxArgument, DWORD kinds)
{
    const InstallerRuns runs("CYxProxyInstaller::InstallBrowserPlugin", folder);
    const bool bPlain = IsInstallLogEnabled() || IsFirstInstallation();
    const bool succeeded = runs.RunSteps(INSTALL_STEPS, kinds, bPlain, ieArgument, firefoxArgument);
    CreateBrowserPluginRegKey();
    return succeeded;
}

bool CYxProxyInstaller::UninstallBrowserPlugin(const std::wstring& folder, const std::wstring& ieArgument,
                                               const std::wstring& firefoxArgument, DWORD kinds)
{
    constexpr char FUNCTION[] = "CYxProxyInstaller::UninstallBrowserPlugin";
    XAR_LOG(LOG_I, "%s - uninstall plug-in type %d", FUNCTION, kinds);
    const InstallerRuns runs(FUNCTION, folder);
    return runs.RunSteps(UNINSTALL_STEPS, kinds, IsInstallLogEnabled(), ieArgument, firefoxArgument);
}

int CYxProxyInstaller::CleanFirefoxExtensionCache(const std::wstring& folder)
{
    const InstallerRuns runs("CYxProxyInstaller::CleanFirefoxExtensionCache", folder);
    const wchar_t* program = IsNative64BitWindows() ? WOW64_INSTALLER : NATIVE_INSTALLER;
    return runs.Run(program, L"-cfs", "clean Firefox cache") ? R_YXPX_OK : R_YXPX_CLEAN_CACHE_FAILED;
}

bool CYxProxyInstaller::IsBrowserPluginInstalled()
{
    constexpr char IE_PLUGIN_CLASS_KEY[] = "CLSID\\{5E2B9A47-3C81-4F0D-A6B2-9D4E7C1F8A30}\\InprocServer32";
    const bool installed = RegistryKey().Open(HKEY_CLASSES_ROOT, IE_PLUGIN_CLASS_KEY) == ERROR_SUCCESS;
    XAR_LOG(LOG_I, "%s - bEnableIEPlg:%d", "CYxProxyInstaller::IsBrowserPluginInstalled", installed);
    return installed;
}

bool CYxProxyInstaller::IsYxTdiDriverInstalled()
{
    constexpr char FUNCTION[] = "CYxProxyInstaller::IsYxTdiDriverInstalled";

    const ServiceHandles driver("yxtdi");
    if (!driver.manager)
    {
        XAR_LOG(LOG_E, "%s - failed to open service manager, win32 error = [%d]", FUNCTION, GetLastError());
        return false;
    }
    if (!driver)
    {
        XAR_LOG(LOG_E, "%s - failed to open service, win32 error = [%d]", FUNCTION, GetLastError());
        return false;
    }

    // Only an attempt to change a service tells that it is marked for deletion. This one changes nothing.
    SERVICE_DESCRIPTIONW unchanged{};
    const DWORD error = g_seam.ChangeServiceConfig2W(driver.service.Get(), SERVICE_CONFIG_DESCRIPTION, &unchanged)
                            ? ERROR_SUCCESS
                            : GetLastError();
    if (error == ERROR_SERVICE_MARKED_FOR_DELETE)
        XAR_LOG(LOG_E, "%s - Tdi Driver is marked for delete.", FUNCTION);
    else if (error != ERROR_SUCCESS)
        XAR_LOG(LOG_E, "%s - failed to call ChangeServiceConfig2(), error = %d", FUNCTION, error);
    return error == ERROR_SUCCESS;
}
