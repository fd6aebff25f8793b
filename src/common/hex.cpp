#include "common/hex.h"

#include <charconv>

namespace
{

uint8_t DigitValue(char digit)
{
    uint8_t value = 0;
    std::from_chars(&digit, &digit + 1, value, 16);
    return value;
}

} // namespace

std::vector<uint8_t> HexToBytes(std::string_view text)
{
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = DigitValue(text[2 * i]) << 4 | DigitValue(text[2 * i + 1]);
    return bytes;
}

std::string BytesToHex(std::span<const uint8_t> bytes)
{
    constexpr char DIGITS[] = "0123456789abcdef";

    std::string text;
    for (const uint8_t byte : bytes)
        text += {DIGITS[byte >> 4], DIGITS[byte & 0xF]};
    return text;
}
