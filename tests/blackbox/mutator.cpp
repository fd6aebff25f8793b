#include "tests/blackbox/mutator.h"

#include <algorithm>

namespace
{

constexpr char DIGITS[] = "0123456789";

constexpr const char* EDGE_NUMBERS[] = {"0",
                                        "-1",
                                        "33",
                                        "256",
                                        "65535",
                                        "65536",
                                        "2147483647",
                                        "2147483648",
                                        "-2147483648",
                                        "4294967296",
                                        "99999999999999999999999"};
constexpr const char* HOSTILE_WORDS[] = {"%s%n", "\"", "\r\n", "\t", " ", ",", ";", ":", "-", "/", "=", "!", "\xFF"};

// Around the sizes of the buffers that texts pass through.
constexpr size_t EDGE_LENGTHS[] = {2, 32, 64, 128, 260, 512, 1024, 5000};

constexpr uint16_t EDGE_WORDS[] = {0,  1,   2,    3,     4,     5,      6,      7,      8,      17,     32,
                                   33, 129, 0xFF, 0x200, 0x400, 0x4000, 0x7FFF, 0x8000, 0x86DD, 0xD800, 0xFFFF};
constexpr char FILLERS[] = {'\0', '\xFF', '\xD8', '%', '1', '\\'};

} // namespace

std::string Mutator::Text(std::string text, const std::vector<std::string>& words)
{
    for (size_t edits = 1 + Below(3); edits != 0; --edits)
        EditText(text, words);
    return text;
}

std::string Mutator::Record(std::string bytes, const std::vector<size_t>& fields)
{
    for (size_t edits = 1 + Below(5); edits != 0; --edits)
        EditRecord(bytes, fields);
    return bytes;
}

void Mutator::EditText(std::string& text, const std::vector<std::string>& words)
{
    const size_t at = Below(text.size() + 1);
    const size_t length = 1 + Below(8);
    switch (Below(8))
    {
    case 0:
        text.replace(at, 1, 1, static_cast<char>(m_random()));
        break;
    case 1:
        text.erase(at, Below(4) == 0 ? text.npos : length);
        break;
    case 2:
        text.insert(at, OneOf(HOSTILE_WORDS));
        break;
    case 3:
    case 4:
        text.replace(at, Below(2) * length, words.empty() ? "" : OneOf(words));
        break;
    case 5:
    case 6:
        if (const size_t number = text.find_first_of(DIGITS, at); number != text.npos)
            text.replace(number, text.find_first_not_of(DIGITS, number) - number, OneOf(EDGE_NUMBERS));
        break;
    default:
        const std::string piece = text.substr(at, length);
        for (size_t times = OneOf(EDGE_LENGTHS) / length; times != 0; --times)
            text.insert(at, piece);
    }
}

void Mutator::EditRecord(std::string& bytes, const std::vector<size_t>& fields)
{
    const size_t at = Below(bytes.size());
    switch (Below(4))
    {
    case 0:
        bytes[at] = static_cast<char>(m_random());
        break;
    case 1: // takes the terminators of the texts that it runs over
    {
        const size_t length = std::min(OneOf(EDGE_LENGTHS), bytes.size() - at);
        bytes.replace(at, length, length, OneOf(FILLERS));
        break;
    }
    default:
        const uint16_t word = OneOf(EDGE_WORDS);
        bytes.replace(OneOf(fields), sizeof word, reinterpret_cast<const char*>(&word), sizeof word);
    }
}
