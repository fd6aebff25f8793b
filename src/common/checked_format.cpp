#include "common/checked_format.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

// These are the Windows runtime's formatters on purpose: MinGW's own read a wide "%s" as narrow text.

namespace
{

int Measure(const char* format, va_list arguments)
{
    return _vscprintf(format, arguments);
}

int Measure(const wchar_t* format, va_list arguments)
{
    return _vscwprintf(format, arguments);
}

int Print(char* buffer, size_t count, const char* format, va_list arguments)
{
    return _vsnprintf(buffer, count, format, arguments);
}

int Print(wchar_t* buffer, size_t count, const wchar_t* format, va_list arguments)
{
    return _vsnwprintf(buffer, count, format, arguments);
}

template <class Char>
void PrintTerminated(Char* buffer, size_t capacity, const Char* format, va_list arguments)
{
    if (capacity == 0)
        return;
    // Cleared first, since a text that cannot be converted stops the output at an unknown place.
    std::fill_n(buffer, capacity, Char{});
    Print(buffer, capacity - 1, format, arguments);
}

template <class Char>
std::basic_string<Char> PrintToString(const Char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    std::basic_string<Char> text(std::max(Measure(format, copy), 0), Char{});
    va_end(copy);
    Print(text.data(), text.size(), format, arguments);
    return text;
}

} // namespace

void FormatInto(char* buffer, size_t capacity, const char* format, va_list arguments)
{
    PrintTerminated(buffer, capacity, format, arguments);
}

void FormatInto(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list arguments)
{
    PrintTerminated(buffer, capacity, format, arguments);
}

std::string format_detail::FormatUnchecked(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = PrintToString(format, arguments);
    va_end(arguments);
    return text;
}

std::wstring format_detail::FormatUnchecked(const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::wstring text = PrintToString(format, arguments);
    va_end(arguments);
    return text;
}
