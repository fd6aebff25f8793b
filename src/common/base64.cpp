#include "common/base64.h"

#include "common/text.h"

#include <algorithm>
#include <array>

namespace
{

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t GROUP_BYTES = 3;
constexpr size_t GROUP_CHARACTERS = 4;
constexpr uint8_t SIX_BITS = 0x3F;

constexpr uint8_t FOREIGN = 254;
constexpr uint8_t PADDING = 255;

// By the low seven bits of a character; the eighth is ignored.
constexpr std::array<uint8_t, 128> MakeValues()
{
    std::array<uint8_t, 128> values;
    values.fill(FOREIGN);
    for (uint8_t value = 0; value < ALPHABET.size(); ++value)
        values[ALPHABET[value]] = value;
    values['='] = PADDING;
    return values;
}

constexpr auto VALUES = MakeValues();

bool IsSkipped(char character)
{
    return (character >= '\a' && character <= '\r') || character == ' ';
}

void EncodeGroup(std::span<const uint8_t> group, std::string& text)
{
    uint32_t bits = 0;
    for (size_t i = 0; i < GROUP_BYTES; ++i)
        bits = bits << 8 | (i < group.size() ? group[i] : 0);
    for (size_t i = 0; i < GROUP_CHARACTERS; ++i)
        text += i <= group.size() ? ALPHABET[bits >> (18 - 6 * i) & SIX_BITS] : '=';
}

// Writes three bytes, and returns how many of them count.
size_t DecodeGroup(std::string_view group, uint8_t* bytes)
{
    uint32_t bits = 0;
    int count = static_cast<int>(group.size()) - 1;
    for (size_t i = 0; i < group.size(); ++i)
    {
        const uint8_t value = VALUES[group[i] & 0x7F];

        // The first two places of a whole group cannot be padding.
        if (value == PADDING && (i >= 2 || group.size() < GROUP_CHARACTERS))
            --count;
        else
            bits |= (value & SIX_BITS) << (18 - 6 * i);
    }
    for (size_t i = 0; i < GROUP_BYTES; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (16 - 8 * i));
    return std::max(count, 0);
}

} // namespace

void Base64Coder::Encode(std::string_view text)
{
    Encode(AsBytes(text));
}

void Base64Coder::Encode(std::span<const uint8_t> bytes)
{
    // Built aside, since the input may be this coder's last result.
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += GROUP_BYTES)
        EncodeGroup(bytes.subspan(at, std::min(GROUP_BYTES, bytes.size() - at)), text);
    m_text = std::move(text);
}

void Base64Coder::Decode(const char* text)
{
    if (text)
        Decode(std::string_view(text));
}

void Base64Coder::Decode(std::string_view text)
{
    std::string kept(text);
    std::erase_if(kept, IsSkipped);
    PrepareByteBuffer(kept.size());

    m_decodedLength = 0;
    for (size_t at = 0; at < kept.size(); at += GROUP_CHARACTERS)
        m_decodedLength += DecodeGroup(std::string_view(kept).substr(at, GROUP_CHARACTERS), &m_bytes[m_decodedLength]);
}

void Base64Coder::PrepareByteBuffer(size_t need)
{
    constexpr size_t GROWTH_STEP = 4096;
    m_bytes.assign(m_bytes.size() < need ? (need / GROWTH_STEP + 1) * GROWTH_STEP : m_bytes.size(), 0);
}
