// printf formats that the compiler checks against their arguments, narrow and wide alike.
//
// They follow the Windows runtime: %s is a text of the format's own width, %S one of the other width,
// %hs always narrow, %ls always wide. %d, %u and %x take any integer up to the size of a pointer (%x a
// pointer too), %lld and %I64d a 64-bit one. Standard strings may be passed as they are.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <type_traits>

namespace format_detail
{

template <class T>
auto ToArgument(const T& value)
{
    if constexpr (requires { value.c_str(); })
        return value.c_str();
    else if constexpr (requires { value.load(); }) // cppcheck-suppress identicalConditionAfterEarlyExit
        return value.load();
    else if constexpr (std::is_enum_v<T>)
        return static_cast<std::underlying_type_t<T>>(value);
    else
        return value;
}

enum Use : unsigned
{
    NarrowText = 1,
    WideText = 2,
    Integer = 4,
    Integer64 = 8,
    Pointer = 16,
    Real = 32,
};

template <class Given>
consteval unsigned UsesOf()
{
    using T = decltype(ToArgument(std::declval<const Given&>()));
    unsigned uses = 0;
    if (std::is_convertible<T, const char*>::value)
        uses |= NarrowText;
    if (std::is_convertible<T, const wchar_t*>::value)
        uses |= WideText;
    if (std::is_integral<T>::value)
        uses |= (sizeof(T) <= sizeof(void*) ? Integer : 0u) | (sizeof(T) == sizeof(int64_t) ? Integer64 : 0u);
    if (std::is_pointer<T>::value)
        uses |= Pointer;
    if (std::is_floating_point<T>::value)
        uses |= Real;
    return uses;
}

// Moves from behind a '%' to the end of its conversion and tells which arguments would suit it.
template <class Char>
consteval unsigned ReadConversion(const Char*& at)
{
    while (*at == '-' || *at == '+' || *at == '#' || *at == '.' || (*at >= '0' && *at <= '9'))
        ++at;

    const bool isI64 = at[0] == 'I' && at[1] == '6' && at[2] == '4';
    const bool isLongLong = at[0] == 'l' && at[1] == 'l';
    const Char size = *at == 'h' || *at == 'l' ? *at : Char{};
    at += isI64 ? 3 : isLongLong ? 2 : size ? 1 : 0;

    switch (*at)
    {
    case 'c':
    case 'd':
    case 'i':
    case 'u':
        return isI64 || isLongLong ? Integer64 : Integer;
    case 'x':
    case 'X':
        return isI64 || isLongLong ? Integer64 : Integer | Pointer;
    case 'p':
        return Pointer;
    case 'f':
    case 'g':
        return Real;
    case 's':
    case 'S':
        if (size)
            return size == 'h' ? NarrowText : WideText;
        return (*at == 's') == std::is_same_v<Char, char> ? NarrowText : WideText;
    default:
        return 0;
    }
}

// Not constexpr: a call stops the compilation, with this name in the message.
void FormatDoesNotMatchItsArguments();

template <class Char, class... Arguments>
struct Format
{
    consteval Format(const Char* format) : text(format)
    {
        constexpr std::array<unsigned, sizeof...(Arguments) + 1> uses{UsesOf<Arguments>()..., 0};
        size_t next = 0;
        for (const Char* at = format; *at; ++at)
        {
            if (*at == '%' && *++at != '%' && !(ReadConversion(at) & uses[next++]))
                FormatDoesNotMatchItsArguments();
        }
        if (next != sizeof...(Arguments))
            FormatDoesNotMatchItsArguments();
    }

    const Char* text;
};

std::string FormatUnchecked(const char* format, ...);
std::wstring FormatUnchecked(const wchar_t* format, ...);

} // namespace format_detail

template <class Char, class... Arguments>
using CheckedFormat = format_detail::Format<Char, std::type_identity_t<Arguments>...>;

// Formats into a buffer of `capacity` characters, cut to fit and always terminated.
void FormatInto(char* buffer, size_t capacity, const char* format, va_list arguments);
void FormatInto(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list arguments);

template <class... Arguments>
std::string FormatText(CheckedFormat<char, Arguments...> format, const Arguments&... arguments)
{
    return format_detail::FormatUnchecked(format.text, format_detail::ToArgument(arguments)...);
}

template <class... Arguments>
std::wstring FormatText(CheckedFormat<wchar_t, Arguments...> format, const Arguments&... arguments)
{
    return format_detail::FormatUnchecked(format.text, format_detail::ToArgument(arguments)...);
}
