// The ini dialect of policies and profile sets: sections may repeat, and every mistake is an error with its line.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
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

// The number that a field holds, also where it may be left unset.
template <class Field>
struct FieldNumber
{
    using type = Field;
};
template <class Field>
struct FieldNumber<std::optional<Field>>
{
    using type = Field;
};

struct IniEntry
{
    int line;
    std::string_view key;
    std::string_view value;
    bool taken = false;

    [[noreturn]] void Refuse(const std::string& expected) const;

    // A number that the field holds: written plainly from 0, or after "#" also below 0. It never wraps.
    int64_t Number(int64_t lowest, int64_t highest) const;
    int64_t OneOf(std::span<const Word> words, int64_t lowest, int64_t highest) const; // or a word's number

    template <class Field>
    Field NumberFor(std::span<const Word> words = {}) const
    {
        return static_cast<Field>(OneOf(words, std::numeric_limits<Field>::min(), std::numeric_limits<Field>::max()));
    }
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
            field = entry->NumberFor<typename FieldNumber<Field>::type>(words);
    }

    template <class Field>
    void ReadNumber(std::string_view key, Field& field)
    {
        if (const IniEntry* entry = Take(key))
            field = entry->NumberFor<typename FieldNumber<Field>::type>();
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
