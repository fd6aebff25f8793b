// The diagnostic log. Write to it through XAR_LOG and XAR_LOGW.
#pragma once

#include "common/checked_format.h"
#include "common/log_level.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#define XAR_WIDEN_(text) L##text
#define XAR_WIDEN(text) XAR_WIDEN_(text)

// A dropped line evaluates no argument. Dropped or not, GetLastError stays as it was.
#define XAR_LOG(level, ...) XAR_LOG_THROUGH(WriteDebugLogA, char, __FILE__, level, __VA_ARGS__)
#define XAR_LOGW(level, ...) XAR_LOG_THROUGH(WriteDebugLogW, wchar_t, XAR_WIDEN(__FILE__), level, __VA_ARGS__)

#define XAR_LOG_THROUGH(write, Char, file, level, ...)                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (IsLogLevelEnabled(level))                                                                                  \
            log_detail::Line<Char>{write, level, file, __LINE__}.Write(__VA_ARGS__);                                   \
    } while (false)

// Logs "<name> - >>>" here and "<name> - <<<" when the scope is left.
#define XAR_TRACE_SCOPE(level, name)                                                                                   \
    XAR_LOG(level, "%s - >>>", name);                                                                                  \
    const ScopeExit traceScopeExit([&] { XAR_LOG(level, "%s - <<<", name); })

// Nonzero when the log server took the line.
int WriteDebugLogA(int level, const char* file, int line, const char* format, ...);
int WriteDebugLogW(int level, const wchar_t* file, int line, const wchar_t* format, ...);

// For the log-server client's own failures, which must not travel through its pipe.
void DebugLogToCallbackW(int level, const wchar_t* file, int line, const wchar_t* format, ...);

// Where lines go that pass the filter: the log-server client, which registers itself when the module is loaded.
// Until then lines are dropped.
struct DebugLogServer
{
    bool (*sendA)(int time, unsigned processId, unsigned threadId, int level, const char* file, int line,
                  const char* text) = nullptr;
    bool (*sendW)(int time, unsigned processId, unsigned threadId, int level, const wchar_t* file, int line,
                  const wchar_t* text) = nullptr;
};

void RegisterDebugLogServer(DebugLogServer server);

// Where and for whom a line was made. Zeros stand for "now, on this thread".
struct DebugLogOrigin
{
    DWORD time = 0;
    DWORD processId = 0;
    DWORD threadId = 0;
};

// Receivers that a program may set up before it logs. The firewall service sets none.
struct DebugLogReceivers
{
    FILE* file = nullptr;
    void (*callbackA)(const char* file, int line, int level, const char* format, ...) = nullptr;
    void (*callbackW)(DebugLogOrigin origin, const wchar_t* file, int line, int level, const wchar_t* text) = nullptr;
};

extern constinit DebugLogReceivers g_debugLogReceivers;

// Build the line and deliver it to the log server or, without `toServer`, to the callback.
bool DebugLogSinkA(int level, const char* file, int line, const char* format, va_list arguments, DebugLogOrigin origin,
                   bool toServer);
bool DebugLogSinkW(int level, const wchar_t* file, int line, const wchar_t* format, va_list arguments,
                   DebugLogOrigin origin, bool toServer);

void DebugLogToFileA(int level, const char* file, int line, const char* format, va_list arguments,
                     DebugLogOrigin origin);
void DebugLogToFileW(int level, const wchar_t* file, int line, const wchar_t* format, va_list arguments,
                     DebugLogOrigin origin);

// The file name of the host's executable, into a buffer of MAX_PATH characters.
void GetHostModuleNameA(char* name);
void GetHostModuleNameW(wchar_t* name);

namespace log_detail
{

// Made before the arguments of Write are evaluated, so it also undoes what they do to the last error.
template <class Char>
struct Line
{
    int (*write)(int, const Char*, int, const Char*, ...);
    int level;
    const Char* file;
    int line;
    DWORD lastError = GetLastError();

    template <class... Arguments>
    void Write(CheckedFormat<Char, Arguments...> format, const Arguments&... arguments) const
    {
        write(level, file, line, format.text, format_detail::ToArgument(arguments)...);
        SetLastError(lastError);
    }
};

} // namespace log_detail

class CDebugLogBase
{
public:
    virtual ~CDebugLogBase() = default;
    virtual void Enter() = 0;
    virtual void Exit() = 0;
};

// Traces a function's scope, and tells a marked return from an early one or an exception.
class CDebugLogA final : public CDebugLogBase
{
public:
    CDebugLogA(const char* file, int line, const char* function);
    CDebugLogA(const CDebugLogA&) = delete;
    CDebugLogA& operator=(const CDebugLogA&) = delete;
    ~CDebugLogA() override;

    void Enter() override;
    void Exit() override;
    void Log(int level, int line, const char* format, ...) __attribute__((format(ms_printf, 4, 5)));

    // Call before the function's regular return.
    void MarkExit(int line);

private:
    bool m_bExplicitExit = false;
    int m_line;
    std::string m_file;
    std::string m_function;
};
