// Sends diagnostic lines to the client's log server, each over a connection of its own. The client registers
// itself with the diagnostic log when the module is loaded.
#pragma once

#include "common/unique_resource.h"

inline constexpr wchar_t LOG_SERVER_PIPE_NAME[] = L"Log_ServerNamePipe";

class LogPipeClient
{
public:
    // On failure the last error tells why.
    bool ConnectLogPipe(const wchar_t* pipeName);

    // `size` is the number of bytes to write, and afterwards the number written.
    bool WriteLogPipe(const void* data, DWORD& size);

private:
    UniqueHandle m_pipe;
};

// True when the whole message was written.
bool SendLogWriteCommand(int time, unsigned processId, unsigned threadId, int level, const wchar_t* file, int line,
                         const wchar_t* text);
bool SendLogWriteCommandA(int time, unsigned processId, unsigned threadId, int level, const char* file, int line,
                          const char* text);
bool SendToLogServer(const wchar_t* message);
