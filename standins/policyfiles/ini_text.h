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
inline constexpr Word SWITCH_WORDS[] = {{"off", 0}, {"on", 1}};

struct IniEntry
{
    int line;
    std::string_view key;
    std::string_view value;
    bool taken = false;

    [[noreturn]] void Refuse(const std::string& expected) const;
    uint32_t Number(uint32_t highest = UINT32_MAX) const;
    int OneOf(std::span<const Word> words) const; // also a word's number, or "#" and any number
};

struct IniSection
{
    int line;
    std::string_view name;
    std::vector<IniEntry> entries;

    // Null when there is no such entry. One that nothing takes is unknown.
    const IniEntry* Take(std::string_view key);

    // These leave the field alone when there is no such entry.
    template <class Field>
    void ReadText(std::string_view key, Field& field)
    {
        if (const IniEntry* entry = Take(key))
            field = std::string(entry->value);
    }

    template <class Field>
    void ReadWord(std::string_view key, Field& field, std::span<const Word> words)
    {
        if (const IniEntry* entry = Take(key))
            field = entry->OneOf(words);
    }

    template <class Field>
    void ReadNumber(std::string_view key, Field& field)
    {
        if (const IniEntry* entry = Take(key))
            field = entry->Number(sizeof field < sizeof(uint32_t) ? UINT16_MAX : UINT32_MAX);
    }

    void RefuseUnknownKeys() const;
};

// The numbered lines that are neither blank nor, starting with ";", comments. Both results point into `text`.
std::vector<std::pair<int, std::string_view>> ContentLines(std::string_view text);
std::vector<IniSection> ParseIni(std::string_view text);

std::string_view Trimmed(std::string_view text);

// The word that OneOf reads as this value.
std::string WordFor(int value, std::span<const Word> words);

} // namespace standin
