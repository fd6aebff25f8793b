#include "server/liblogclient/logcl_command.h"

#include "common/cmd_protocol.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "common/seam.h"

#include <atomic>

namespace
{

constexpr DWORD CHUNK_SIZE = 1024;
constexpr int MAX_RESOURCE_RETRIES = 5;
constexpr DWORD RESOURCE_RETRY_PAUSE_MS = 10;

constexpr wchar_t THIS_FILE[] = XAR_WIDEN(__FILE__);

std::atomic<bool> g_bMissingServerReported;

} // namespace

bool LogPipeClient::ConnectLogPipe(const wchar_t* pipeName)
{
    const std::wstring path = FormatText(L"\\\\.\\pipe\\%s", pipeName);
    for (;;)
    {
        m_pipe.Reset(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (m_pipe)
            break;
        if (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(path.c_str(), NMPWAIT_USE_DEFAULT_WAIT))
            return false;
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    return SetNamedPipeHandleState(m_pipe.Get(), &mode, nullptr, nullptr);
}

bool LogPipeClient::WriteLogPipe(const void* data, DWORD& size)
{
    const DWORD total = std::exchange(size, 0);
    for (int retries = 0; size < total;)
    {
        DWORD written = 0;
        if (g_seam.WriteFile(m_pipe.Get(), static_cast<const BYTE*>(data) + size, std::min(total - size, CHUNK_SIZE),
                             &written, nullptr))
        {
            size += written;
            retries = 0;
        }
        else if (GetLastError() == ERROR_NO_SYSTEM_RESOURCES && retries++ < MAX_RESOURCE_RETRIES)
            g_seam.Sleep(RESOURCE_RETRY_PAUSE_MS);
        else
            return false;
    }
    return true;
}

bool SendLogWriteCommand(int time, unsigned processId, unsigned threadId, int level, const wchar_t* file, int line,
                         const wchar_t* text)
{
    CCmdProtocol message;
    message.AppendString(L"LOG_WRITE").AppendInt(time).AppendUnsigned(processId).AppendUnsigned(threadId);
    message.AppendInt(level).AppendString(file).AppendInt(line).AppendString(text);
    return SendToLogServer(message.GetText().c_str());
}

bool SendLogWriteCommandA(int time, unsigned processId, unsigned threadId, int level, const char* file, int line,
                          const char* text)
{
    return SendLogWriteCommand(time, processId, threadId, level, MBWC::MBToWCString(file).c_str(), line,
                               MBWC::MBToWCString(text).c_str());
}

bool SendToLogServer(const wchar_t* message)
{
    LogPipeClient client;
    if (!client.ConnectLogPipe(LOG_SERVER_PIPE_NAME))
    {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            DebugLogToCallbackW(LOG_WARNING, THIS_FILE, __LINE__, L"Initial pipe client failed! err=%d", error);
        else if (!g_bMissingServerReported.exchange(true))
            DebugLogToCallbackW(LOG_WARNING, THIS_FILE, __LINE__, L"Need to Start LogServer for turn on debug log.");
        return false;
    }

    DWORD size = (wcslen(message) + 1) * sizeof(wchar_t);
    if (!client.WriteLogPipe(message, size))
    {
        DebugLogToCallbackW(LOG_WARNING, THIS_FILE, __LINE__, L"pipe send failed!. err=%d", GetLastError());
        return false;
    }
    return true;
}

namespace
{

// Nothing calls the client by name: it hands itself to the diagnostic log when the module is loaded, ahead of the
// other static initialisers, since some of them log.
struct DebugLogServerRegistration
{
    DebugLogServerRegistration() { RegisterDebugLogServer({SendLogWriteCommandA, SendLogWriteCommand}); }
};

const DebugLogServerRegistration g_debugLogServerRegistration __attribute__((init_priority(101)));

} // namespace
