// Bounded copies and small operations on text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The text in a fixed field: up to its terminator, or the whole field when it has none.
template <class Char, size_t N>
std::basic_string_view<Char> TextOf(const Char (&field)[N])
{
    return {field, static_cast<size_t>(std::find(field, field + N, Char{}) - field)};
}

// Copies what fits into `capacity` characters and terminates it. Returns the length copied.
template <class Char>
size_t CopyText(Char* buffer, size_t capacity, std::type_identity_t<std::basic_string_view<Char>> text)
{
    if (capacity == 0)
        return 0;
    const size_t length = text.copy(buffer, capacity - 1);
    buffer[length] = Char{};
    return length;
}

// The same for a fixed field. False when the text was cut.
template <class Char, size_t N>
bool CopyText(Char (&field)[N], std::type_identity_t<std::basic_string_view<Char>> text)
{
    return CopyText(field, N, text) == text.size();
}

inline std::span<const uint8_t> AsBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Case is that of ASCII, whatever the locale.
std::string ToUpper(std::string_view text);
bool EqualsNoCase(std::string_view left, std::string_view right);

// The non-empty pieces between separators. They point into `text`.
std::vector<std::string_view> SplitText(std::string_view text, char separator);
