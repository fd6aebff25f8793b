#include "common/child_process.h"

#include "common/seam.h"

#include <atomic>
#include <vector>

namespace
{

constexpr DWORD PIPE_BUFFER_SIZE = 4096;
constexpr DWORD MAX_READ_SIZE = 65535;

// Backslashes are literal except in front of a quote, where they count in pairs.
template <class Char>
std::basic_string<Char> Quote(const std::basic_string<Char>& argument)
{
    std::basic_string<Char> quoted(1, '"');
    size_t backslashes = 0;
    for (const Char character : argument)
    {
        if (character == '"')
            quoted.append(backslashes + 1, '\\');
        backslashes = character == '\\' ? backslashes + 1 : 0;
        quoted += character;
    }
    return quoted.append(backslashes, '\\').append(1, '"');
}

UniqueHandle CreateOutputPipe(const std::wstring& name)
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return UniqueHandle(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, PIPE_BUFFER_SIZE,
                                         PIPE_BUFFER_SIZE, 0, &inheritable));
}

} // namespace

std::string QuoteArgument(const std::string& argument)
{
    return Quote(argument);
}

std::wstring QuoteArgument(const std::wstring& argument)
{
    return Quote(argument);
}

const char* ChildProcess::FailedStepOf(StartResult failure)
{
    switch (failure)
    {
    case NoWritingPipe:
        return "stdout writing pipe creation";
    case NoReadingPipe:
        return "stdout reading pipe creation";
    case NoReadEvent:
        return "stdout reading event creation";
    default:
        return "creating process";
    }
}

bool ChildProcess::Start(std::wstring commandLine, DWORD creationFlags, STARTUPINFOW startup, bool inheritHandles)
{
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    if (!g_seam.CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles, creationFlags, nullptr,
                               nullptr, &startup, &child))
        return false;
    m_process.Reset(child.hProcess);
    m_thread.Reset(child.hThread);
    return true;
}

void ChildProcess::Resume() const
{
    ResumeThread(m_thread.Get());
}

ChildProcess::StartResult ChildProcess::StartCaptured(std::wstring commandLine, DWORD creationFlags,
                                                      std::wstring pipeName)
{
    UniqueHandle childEnd = CreateOutputPipe(pipeName);
    if (!childEnd && GetLastError() == ERROR_PIPE_BUSY)
    {
        // An earlier child that ran past its time-out, or a program that it started, still holds that name.
        static constinit std::atomic<unsigned> retries;
        pipeName += L'_' + std::to_wstring(++retries);
        childEnd = CreateOutputPipe(pipeName);
    }
    if (!childEnd)
        return NoWritingPipe;

    m_output.Reset(
        CreateFileW(pipeName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!m_output)
        return NoReadingPipe;

    m_readDone.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_readDone)
        return NoReadEvent;

    const STARTUPINFOW startup{.dwFlags = STARTF_USESTDHANDLES,
                               .hStdInput = GetStdHandle(STD_INPUT_HANDLE),
                               .hStdOutput = childEnd.Get(),
                               .hStdError = GetStdHandle(STD_ERROR_HANDLE)};
    return Start(std::move(commandLine), creationFlags, startup, true) ? Started : NoProcess;
}

DWORD ChildProcess::Wait(DWORD timeoutMs, const OutputHandler& onOutput) const
{
    return m_output ? WaitDraining(timeoutMs, onOutput) : g_seam.WaitForSingleObject(m_process.Get(), timeoutMs);
}

// The time-out is for the whole run, so that a child that never stops writing cannot extend it.
DWORD ChildProcess::WaitDraining(DWORD timeoutMs, const OutputHandler& onOutput) const
{
    const DWORD start = g_seam.GetTickCount();
    const auto timeLeft = [&] {
        return timeoutMs == INFINITE ? INFINITE : timeoutMs - std::min(g_seam.GetTickCount() - start, timeoutMs);
    };

    std::vector<char> buffer(MAX_READ_SIZE);
    for (;;)
    {
        // Asked before the read, so that the last read finds all that the child wrote.
        const bool ended = WaitForSingleObject(m_process.Get(), 0) == WAIT_OBJECT_0;

        OVERLAPPED read{.hEvent = m_readDone.Get()};
        if (!ReadFile(m_output.Get(), buffer.data(), MAX_READ_SIZE, nullptr, &read) &&
            GetLastError() != ERROR_IO_PENDING)
            return WaitForSingleObject(m_process.Get(), timeLeft()); // the child has closed its output

        const HANDLE events[] = {m_readDone.Get(), m_process.Get()};
        const DWORD woken = g_seam.WaitForMultipleObjects(std::size(events), events, FALSE, timeLeft());
        if (woken != WAIT_OBJECT_0)
            CancelIo(m_output.Get());

        DWORD size = 0;
        if (GetOverlappedResult(m_output.Get(), &read, &size, TRUE) && size != 0 && onOutput)
            onOutput(std::string(buffer.data(), size));

        if (ended && size < MAX_READ_SIZE)
            return WAIT_OBJECT_0;
        if (woken == WAIT_FAILED)
            return WAIT_FAILED;
        if (timeLeft() == 0)
            return WaitForSingleObject(m_process.Get(), 0);
    }
}

bool ChildProcess::GetExitCode(DWORD& exitCode) const
{
    return GetExitCodeProcess(m_process.Get(), &exitCode);
}
