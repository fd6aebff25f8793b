#include "client/libxaryxproxy/console_runner.h"

#include "common/child_process.h"
#include "common/debug_log.h"
#include "common/seam.h"

#include <optional>

namespace
{

constexpr char FUNCTION[] = "SyncExecuteProcessForConsole";

bool Start(ChildProcess& child, const std::wstring& commandLine, bool bShowConsole)
{
    const std::wstring pipeName = FormatText(L"\\\\.\\Pipe\\STDOUT_%x_%x", GetCurrentProcessId(), GetCurrentThreadId());
    const DWORD flags = CREATE_NEW_PROCESS_GROUP | (bShowConsole ? 0 : CREATE_NO_WINDOW);

    XAR_LOG(LOG_D, "%s - Create the process", FUNCTION);
    const ChildProcess::StartResult result = child.StartCaptured(commandLine, flags, pipeName);
    if (result != ChildProcess::Started)
        XAR_LOG(LOG_E, "Failure on %s err = %u", ChildProcess::FailedStepOf(result), GetLastError());
    return result == ChildProcess::Started;
}

DWORD WaitLoggingOutput(const ChildProcess& child, DWORD timeoutMs)
{
    const DWORD start = g_seam.GetTickCount();
    std::optional<DWORD> silenceMs;
    const auto logOutput = [&](const std::string& text) {
        silenceMs = silenceMs.value_or(g_seam.GetTickCount() - start);
        XAR_LOGW(LOG_D, L"%S - Installer executation result = [%S]", FUNCTION, text);
    };

    // A program that has shown a sign of life gets back the time that passed before it.
    const DWORD woken = child.Wait(timeoutMs, logOutput);
    return woken == WAIT_TIMEOUT && silenceMs ? child.Wait(*silenceMs, logOutput) : woken;
}

} // namespace

bool SyncExecuteProcessForConsole(const std::wstring& commandLine, bool bShowConsole, DWORD& exitCode, DWORD timeoutMs)
{
    XAR_TRACE_SCOPE(LOG_D, FUNCTION);
    XAR_LOGW(LOG_D, L"%S - Command line = [%s]", FUNCTION, commandLine);
    XAR_LOG(LOG_D, "%s - Show console = [%u]", FUNCTION, bShowConsole);
    XAR_LOG(LOG_D, "%s - Timeout = [%u]", FUNCTION, timeoutMs);

    ChildProcess child;
    if (!Start(child, commandLine, bShowConsole))
        return false;

    const DWORD woken = WaitLoggingOutput(child, timeoutMs);
    if (woken == WAIT_OBJECT_0)
        XAR_LOG(LOG_D, "%s - Finish waiting the termination of installer", FUNCTION);
    else if (woken == WAIT_TIMEOUT)
        XAR_LOG(LOG_E, "%s - Time out when waiting for the execution result", FUNCTION);
    else
        XAR_LOG(LOG_E, "%s - wait function failed with win32 error code (%d)", FUNCTION, woken);
    child.GetExitCode(exitCode);
    return woken == WAIT_OBJECT_0;
}
