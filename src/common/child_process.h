// The one way to start another program, and to quote its arguments.
#pragma once

#include "common/unique_resource.h"

#include <functional>
#include <string>

// Puts an argument in double quotes so that the program receives exactly this text as one argument.
std::string QuoteArgument(const std::string& argument);
std::wstring QuoteArgument(const std::wstring& argument);

// A child keeps running when its object goes away.
class ChildProcess
{
public:
    // Receives each piece of the child's standard output.
    using OutputHandler = std::function<void(const std::string& text)>;

    enum StartResult
    {
        Started,
        NoWritingPipe,
        NoReadingPipe,
        NoProcess,
        NoReadEvent,
    };

    // For the log: "Failure on ...".
    static const char* FailedStepOf(StartResult failure);

    // On failure the last error tells why. With CREATE_SUSPENDED the child waits for Resume.
    bool Start(std::wstring commandLine, DWORD creationFlags, STARTUPINFOW startup = {}, bool inheritHandles = false);
    void Resume() const;

    // The child's standard output goes into a new pipe of that name (numbered, if taken), which Wait drains.
    StartResult StartCaptured(std::wstring commandLine, DWORD creationFlags, std::wstring pipeName);

    // WAIT_OBJECT_0 when the child has ended, WAIT_TIMEOUT or WAIT_FAILED.
    DWORD Wait(DWORD timeoutMs, const OutputHandler& onOutput = {}) const;

    // STILL_ACTIVE while the child runs.
    bool GetExitCode(DWORD& exitCode) const;

private:
    DWORD WaitDraining(DWORD timeoutMs, const OutputHandler& onOutput) const;

    UniqueHandle m_process;
    UniqueHandle m_thread;
    UniqueHandle m_output;
    UniqueHandle m_readDone;
};
