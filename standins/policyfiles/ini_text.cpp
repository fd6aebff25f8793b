#include "standins/policyfiles/ini_text.h"

#include "common/text.h"
#include "standins/common/number.h"

namespace standin
{

namespace
{

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

void AddEntry(std::vector<IniSection>& sections, int line, std::string_view text)
{
    const size_t equals = text.find('=');
    if (equals == text.npos)
        throw SyntaxError{line, "expected [Section] or Key=value, not \"" + std::string(text) + "\""};
    const IniEntry entry{line, Trimmed(text.substr(0, equals)), Trimmed(text.substr(equals + 1))};
    if (sections.empty())
        throw SyntaxError{line, std::string(entry.key) + " stands before the first section"};

    std::vector<IniEntry>& entries = sections.back().entries;
    if (std::ranges::any_of(entries, [&](const IniEntry& other) { return EqualsNoCase(other.key, entry.key); }))
        throw SyntaxError{line, std::string(entry.key) + " is given twice"};
    entries.push_back(entry);
}

} // namespace

void IniEntry::Refuse(const std::string& expected) const
{
    throw SyntaxError{line, std::string(key) + " must be " + expected + ", not \"" + std::string(value) + "\""};
}

int64_t IniEntry::Number(int64_t lowest, int64_t highest) const
{
    const bool raw = value.starts_with('#');
    const auto number = ParseNumber<int64_t>(value.substr(raw));
    if (!raw && (!number || *number < 0 || *number > highest))
        Refuse("a number up to " + std::to_string(highest));
    if (!number || *number < lowest || *number > highest)
        Refuse("# and a number from " + std::to_string(lowest) + " to " + std::to_string(highest));
    return *number;
}

int64_t IniEntry::OneOf(std::span<const Word> words, int64_t lowest, int64_t highest) const
{
    if (words.empty() || value.starts_with('#'))
        return Number(lowest, highest);
    for (const Word& word : words)
    {
        if (EqualsNoCase(value, word.text) || ParseNumber<int>(value) == word.value)
            return word.value;
    }

    std::string expected;
    for (const Word& word : words)
        expected.append(expected.empty() ? "" : &word == &words.back() ? " or " : ", ").append(word.text);
    Refuse(expected);
}

const IniEntry* IniSection::Take(std::string_view key)
{
    const auto found =
        std::ranges::find_if(entries, [&](const IniEntry& entry) { return EqualsNoCase(entry.key, key); });
    if (found == entries.end())
        return nullptr;
    found->taken = true;
    return &*found;
}

void IniSection::RefuseUnknownKeys() const
{
    if (const auto unknown = std::ranges::find(entries, false, &IniEntry::taken); unknown != entries.end())
        throw SyntaxError{unknown->line, "[" + std::string(name) + "] has no key " + std::string(unknown->key)};
}

std::vector<std::pair<int, std::string_view>> ContentLines(std::string_view text)
{
    if (text.starts_with(UTF8_MARK))
        text.remove_prefix(UTF8_MARK.size());

    std::vector<std::pair<int, std::string_view>> lines;
    for (int line = 1; !text.empty(); ++line)
    {
        const size_t end = std::min(text.find('\n'), text.size() - 1);
        const std::string_view content = Trimmed(text.substr(0, end + 1));
        text.remove_prefix(end + 1);
        if (!content.empty() && !content.starts_with(';'))
            lines.emplace_back(line, content);
    }
    return lines;
}

std::vector<IniSection> ParseIni(std::string_view text)
{
    std::vector<IniSection> sections;
    for (const auto& [line, content] : ContentLines(text))
    {
        if (content.starts_with('[') && content.ends_with(']'))
            sections.push_back({line, content.substr(1, content.size() - 2)});
        else
            AddEntry(sections, line, content);
    }
    return sections;
}

std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view BLANKS = " \t\r\n";
    text.remove_prefix(std::min(text.find_first_not_of(BLANKS), text.size()));
    return text.substr(0, text.find_last_not_of(BLANKS) + 1);
}

std::string WordFor(int value, std::span<const Word> words)
{
    const auto found = std::ranges::find(words, value, &Word::value);
    return found != words.end() ? std::string(found->text) : "#" + std::to_string(value);
}

} // namespace standin
