#include "common/debug_log.h"

#include "common/seam.h"
#include "common/text.h"

#include <array>

constinit DebugLogReceivers g_debugLogReceivers;

namespace
{

constinit DebugLogServer g_logServer;

constexpr size_t LINE_CAPACITY = 4096;

template <class Char>
using LineBuffer = std::array<Char, LINE_CAPACITY>;

// "[component][host.exe]", where the component name is empty in this module.
template <class Char>
struct LinePrefix
{
    LinePrefix()
    {
        Char host[MAX_PATH];
        if constexpr (std::is_same_v<Char, char>)
            GetHostModuleNameA(host);
        else
            GetHostModuleNameW(host);
        length += CopyText(text + length, MAX_PATH, TextOf(host));
        text[length++] = ']';
    }

    Char text[MAX_PATH + 4] = {'[', ']', '['};
    size_t length = 3;
};

template <class Char>
void BuildLine(LineBuffer<Char>& buffer, const Char* format, va_list arguments)
{
    static const LinePrefix<Char> prefix;
    std::copy_n(prefix.text, prefix.length, buffer.data());
    FormatInto(buffer.data() + prefix.length, buffer.size() - prefix.length, format, arguments);
}

template <class Char>
void WriteToFile(int level, const Char* file, int line, const Char* format, va_list arguments, DebugLogOrigin origin)
{
    if (!g_debugLogReceivers.file || !IsLogLevelEnabled(level))
        return;

    LineBuffer<Char> text;
    BuildLine(text, format, arguments);
    SYSTEMTIME now;
    GetLocalTime(&now);
    const DWORD processId = origin.processId ? origin.processId : GetCurrentProcessId();
    const DWORD threadId = origin.threadId ? origin.threadId : GetCurrentThreadId();

    const auto narrow = [](const Char* source) {
        if constexpr (std::is_same_v<Char, char>)
            return FormatText("%s", source);
        else
            return FormatText("%S", source);
    };
    const std::string entry =
        FormatText("%04d %02d/%02d %02d:%02d:%02d [%04x : %04x] %s - [%s(%d)]\r\n", now.wYear, now.wMonth, now.wDay,
                   now.wHour, now.wMinute, now.wSecond, processId, threadId, narrow(text.data()), narrow(file), line);
    fputs(entry.substr(0, LINE_CAPACITY - 1).c_str(), g_debugLogReceivers.file);
}

// A line that cannot be delivered is dropped; the log never fails its caller.
template <auto ToFile, auto Sink, class Char>
int Write(int level, const Char* file, int line, const Char* format, va_list arguments) noexcept
try
{
    va_list copy;
    va_copy(copy, arguments);
    ToFile(level, file, line, format, copy, {});
    va_end(copy);
    return Sink(level, file, line, format, arguments, {}, true);
}
catch (const std::exception&)
{
    return 0;
}

} // namespace

int WriteDebugLogA(int level, const char* file, int line, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = Write<DebugLogToFileA, DebugLogSinkA>(level, file, line, format, arguments);
    va_end(arguments);
    return result;
}

int WriteDebugLogW(int level, const wchar_t* file, int line, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = Write<DebugLogToFileW, DebugLogSinkW>(level, file, line, format, arguments);
    va_end(arguments);
    return result;
}

void RegisterDebugLogServer(DebugLogServer server)
{
    g_logServer = server;
}

void DebugLogToCallbackW(int level, const wchar_t* file, int line, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    DebugLogSinkW(level, file, line, format, arguments, {}, false);
    va_end(arguments);
}

bool DebugLogSinkA(int level, const char* file, int line, const char* format, va_list arguments, DebugLogOrigin,
                   bool toServer)
{
    if (!IsLogLevelEnabled(level))
        return false;

    LineBuffer<char> text;
    BuildLine(text, format, arguments);
    if (toServer)
        return g_logServer.sendA && g_logServer.sendA(g_seam.Now(), GetCurrentProcessId(), GetCurrentThreadId(), level,
                                                      file, line, text.data());
    if (g_debugLogReceivers.callbackA)
        g_debugLogReceivers.callbackA(file, line, level, "%s", text.data());
    return false;
}

bool DebugLogSinkW(int level, const wchar_t* file, int line, const wchar_t* format, va_list arguments,
                   DebugLogOrigin origin, bool toServer)
{
    if (!IsLogLevelEnabled(level))
        return false;

    LineBuffer<wchar_t> text;
    BuildLine(text, format, arguments);
    if (toServer)
        return g_logServer.sendW && g_logServer.sendW(g_seam.Now(), GetCurrentProcessId(), GetCurrentThreadId(), level,
                                                      file, line, text.data());
    if (g_debugLogReceivers.callbackW)
        g_debugLogReceivers.callbackW(origin, file, line, level, text.data());
    return false;
}

void DebugLogToFileA(int level, const char* file, int line, const char* format, va_list arguments,
                     DebugLogOrigin origin)
{
    WriteToFile(level, file, line, format, arguments, origin);
}

void DebugLogToFileW(int level, const wchar_t* file, int line, const wchar_t* format, va_list arguments,
                     DebugLogOrigin origin)
{
    WriteToFile(level, file, line, format, arguments, origin);
}

void GetHostModuleNameA(char* name)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string_view text = TextOf(path);
    CopyText(name, MAX_PATH, text.substr(text.rfind('\\') + 1));
}

void GetHostModuleNameW(wchar_t* name)
{
    char narrow[MAX_PATH];
    GetHostModuleNameA(narrow);
    if (!MultiByteToWideChar(CP_ACP, 0, narrow, -1, name, MAX_PATH))
        name[0] = L'\0';
}

CDebugLogA::CDebugLogA(const char* file, int line, const char* function)
    : m_line(line), m_file(file), m_function(function)
{
    Enter();
}

CDebugLogA::~CDebugLogA()
{
    Exit();
}

void CDebugLogA::Enter()
{
    m_bExplicitExit = false;
    WriteDebugLogA(LOG_DEBUG, m_file.c_str(), m_line, ">>> Entering %s", m_function.c_str());
}

void CDebugLogA::Exit()
{
    if (m_bExplicitExit)
        WriteDebugLogA(LOG_DEBUG, m_file.c_str(), m_line, "<<< Exiting %s", m_function.c_str());
    else
        WriteDebugLogA(LOG_WARNING, m_file.c_str(), m_line, "<<< Implicitly exiting %s", m_function.c_str());
}

void CDebugLogA::Log(int level, int line, const char* format, ...)
{
    m_line = line;
    if (!format || !*format)
    {
        WriteDebugLogA(level, m_file.c_str(), m_line, "[%s]", m_function.c_str());
        return;
    }

    LineBuffer<char> message;
    va_list arguments;
    va_start(arguments, format);
    FormatInto(message.data(), message.size(), format, arguments);
    va_end(arguments);
    WriteDebugLogA(level, m_file.c_str(), m_line, "[%s] %s", m_function.c_str(), message.data());
}

void CDebugLogA::MarkExit(int line)
{
    m_line = line;
    m_bExplicitExit = true;
}
