// Runs the scripts of the drivers' installer programs.
#include "common/child_process.h"
#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "engine/jov_programcheck.h"
#include "engine/jov_xarjovrixadapter.h"

#include <algorithm>

namespace
{

const char* FindTokenValue(std::string_view token)
{
    static constexpr struct
    {
        std::string_view name;
        const char* value;
    } TOKENS[] = {
        {"<''>", "\""},
        {"<CLIENT_PATH>", g_szAppPath},
        {"<JOV_RIX_INSTALLER>", "zandr.exe"},
        {"<JOV_LWF_INSTALLER>", "yxlwfins.exe"},
        {"<JOV_WFP_INSTALLER>", "yxwfpins.exe"},
        {"<JOV_RIX_INF_FILE>", "yx_rix.inf"},
        {"<JOV_LWF_INF_FILE>", "yxlwf.inf"},
        {"<JOV_WFP_INF_FILE>", "yxwfp.inf"},
        {"<_REG_ROOT_QEL_JOV>", REG_QEL_JOV_KEY},
        {"<_REG_JOV_IM_INF_NAME>", "InfNameForRix"},
        {"<_REG_JOV_LWF_INF_NAME>", "InfNameForLWF"},
        {"<_REG_JOV_WFP_INF_NAME>", "InfNameForWFP"},
        {"<QEL_COMPONENT_RIX>", "yx_rix"},
        {"<QEL_COMPONENT_LWF>", "yxlwf"},
    };

    const auto found = std::ranges::find_if(TOKENS, [&](const auto& known) { return known.name == token; });
    return found != std::end(TOKENS) ? found->value : nullptr;
}

void LogFailure(const char* activity, DWORD error)
{
    XAR_LOG(LOG_E, "[ExecuteFirewallDriverInstaller] Failure on %s err = %u", activity, error);
}

bool StartInstaller(ChildProcess& installer, const std::string& command)
{
    DWORD error = 0;
    const std::wstring commandLine = MBWC::MBToWCString(command.c_str(), &error);
    if (commandLine.empty())
    {
        LogFailure("constructing the installation command", error);
        return false;
    }

    const std::wstring pipeName =
        FormatText(L"\\\\.\\Pipe\\STDOUT_%x_%x_%x", GetCurrentProcessId(), GetCurrentThreadId(), GetTickCount());
    const auto started =
        installer.StartCaptured(commandLine, CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, pipeName);
    if (started != ChildProcess::Started)
    {
        LogFailure(ChildProcess::FailedStepOf(started), GetLastError());
        return false;
    }
    installer.Resume();
    return true;
}

// Logs all that the installer writes, also what is still in the pipe when it ends.
bool WaitForInstaller(const ChildProcess& installer)
{
    const auto logOutput = [](const std::string& text) {
        XAR_LOG(LOG_DEBUG, "[ExecuteFirewallDriverInstaller] Installer executation result = [%s]", text);
    };
    if (installer.Wait(INFINITE, logOutput) != WAIT_OBJECT_0)
    {
        LogFailure("waiting for the installer", GetLastError());
        return false;
    }
    XAR_LOG(LOG_DEBUG, "[ExecuteFirewallDriverInstaller] Finish waiting the termination of installer");
    return true;
}

// True when the installer asks for a reboot. That is all that a caller learns of its fate.
bool RunStep(const JovInstallerStep& step)
{
    const std::string command = CXarJovRixAdapter::ConstructDriverInstallationCommand(step.commandTemplate);
    XAR_LOG(LOG_DEBUG, "[ExecuteFirewallDriverInstaller] Installation command = [%s])", command);

    // Held until the installer has started, so that it cannot be swapped after the check.
    const CCheckedProgram program(ProgramOf(command));
    if (!program)
    {
        LogFailure(program.Error() == ERROR_FILE_NOT_FOUND ? "creating process" : "checking the installer's signer",
                   program.Error());
        return false;
    }

    ChildProcess installer;
    if (!StartInstaller(installer, command))
        return false;

    const bool bEnded = step.bWait && WaitForInstaller(installer);
    XAR_LOG(LOG_DEBUG, "[ExecuteFirewallDriverInstaller] Process terminated = [%u]", bEnded);
    if (!bEnded)
        return false;

    DWORD exitCode = 0;
    const bool bRead = installer.GetExitCode(exitCode);
    XAR_LOG(LOG_DEBUG, "[ExecuteFirewallDriverInstaller] The result of GetExitCodeProcess = [%u], ExitCode = [%u]",
            bRead, exitCode);

    const bool bNeedReboot = step.rebootExitCode != 0 && exitCode == step.rebootExitCode;
    if (bNeedReboot && step.bReportReboot)
        XAR_LOG(LOG_W, "[ExecuteFirewallDriverInstaller] QEL reported that the machine needs to reboot. ");
    return bNeedReboot;
}

} // namespace

// What replaces a token is not searched for tokens again.
std::string CXarJovRixAdapter::ConstructDriverInstallationCommand(const std::string& commandTemplate)
{
    XAR_LOG(LOG_DEBUG, "[ConstructDriverInstallationCommand] Command template = [%s]", commandTemplate);

    std::string command = commandTemplate;
    for (size_t at = 0; (at = command.find('<', at)) != command.npos && at + 1 < command.size();)
    {
        const size_t end = command.find('>', at);
        const std::string token = command.substr(at, end == command.npos ? end : end + 1 - at);
        const char* value = FindTokenValue(token);
        if (!value)
        {
            XAR_LOG(LOG_E, "[ConstructDriverInstallationCommand] Token can't be recognized");
            at += token.size();
            continue;
        }

        command.replace(at, token.size(), value);
        at += strlen(value);
        XAR_LOG(LOG_DEBUG,
                "[ConstructDriverInstallationCommand] Found token [%s] in command template, replace it with [%s]",
                token, value);
        XAR_LOG(LOG_DEBUG, "[ConstructDriverInstallationCommand] After replacement, command = [%s]", command);
    }
    return command;
}

bool CXarJovRixAdapter::ExecuteFirewallDriverInstaller(std::span<const JovInstallerStep> script, bool& bNeedReboot)
{
    if (script.empty())
    {
        XAR_LOG(LOG_E, "[ExecuteFirewallDriverInstaller] QEL utility execution script is NULL err = %u",
                ERROR_INVALID_PARAMETER);
        return false;
    }
    XAR_LOG(LOG_DEBUG, "[ExecuteFirewallDriverInstaller] Items in QEL utility execution script = [%u]", script.size());
    XAR_LOG(LOG_DEBUG, "[ExecuteFirewallDriverInstaller] Platform ID = [%u]", g_dwOperationSystemID);

    for (size_t index = 0; index < script.size(); ++index)
    {
        const JovInstallerStep& step = script[index];
        if (step.platform != JOV_EVERY_PLATFORM && step.platform != g_dwOperationSystemID)
            continue;

        XAR_LOG(LOG_DEBUG,
                "[ExecuteFirewallDriverInstaller] Driver installation script index [%u] matches the current platform",
                index);
        try
        {
            bNeedReboot |= RunStep(step);
        }
        catch (const std::bad_alloc&)
        {
            LogFailure("allocating memory for installation command", ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    XAR_LOG(LOG_DEBUG, "[ExecuteFirewallDriverInstaller] Ret = [%u]", TRUE);
    return true;
}
