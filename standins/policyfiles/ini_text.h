// The ini dialect of policies and profile sets: sections may repeat, and every mistake is an error with its line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace standin
{

struct SyntaxError
{
    int line;
    std::string message;
};

struct Word
{
    std::string_view text;
    int value;
};
inline constexpr Word SWITCH_WORDS[] = {{"off", 0}, {"on", 1}, {"no", 0}, {"yes", 1}, {"0", 0}, {"1", 1}};

struct IniEntry
{
    int line;
    std::string_view key;
    std::string_view value;

    [[noreturn]] void Refuse(const std::string& expected) const;
    uint32_t Number(uint32_t highest = UINT32_MAX) const;
    int OneOf(std::span<const Word> words) const; // or "#" and any number
};

struct IniSection
{
    int line;
    std::string_view name;
    std::vector<IniEntry> entries;

    // Removes the entry from those that are still to be read. Null when there is none.
    const IniEntry* Take(std::string_view key);
    void RefuseUnknownKeys() const;

    size_t taken = 0;
};

// The result points into `text`. Lines that start with ";" are comments.
std::vector<IniSection> ParseIni(std::string_view text);

// The word that OneOf reads as this value.
std::string WordFor(int value, std::span<const Word> words);

} // namespace standin
