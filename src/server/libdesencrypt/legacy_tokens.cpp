#include "server/libdesencrypt/legacy_tokens.h"

#include "common/checked_format.h"
#include "common/hex.h"
#include "common/text.h"
#include "server/libdesencrypt/built_in_keys.h"
#include "server/libdesencrypt/ciphers.h"

#include <bit>
#include <cctype>
#include <cstring>

namespace
{

constexpr size_t MAX_PAYLOAD_LENGTH = 40959;
constexpr size_t MAX_TOKEN_LENGTH = 511;

// A token: the number of blocks (one digit), then in hexadecimal the clear length, the blocks and a check.
constexpr size_t HEADER_DIGITS = 3;
constexpr size_t BLOCK_DIGITS = 2 * BlockCipher::DES_BLOCK_SIZE;
constexpr size_t CHECK_DIGITS = 8;
constexpr size_t MAX_BLOCKS = 8;

struct TokenHeader
{
    size_t blocks;
    size_t clearLength;
};

std::optional<TokenHeader> ReadHeader(std::string_view token)
{
    if (token.size() < HEADER_DIGITS ||
        !std::ranges::all_of(token.substr(0, HEADER_DIGITS), [](unsigned char digit) { return isxdigit(digit); }))
        return std::nullopt;

    const size_t blocks = token[0] - '0';
    const size_t clearLength = HexToBytes(token.substr(1, 2)).front();
    if (blocks > MAX_BLOCKS || blocks != (clearLength + BlockCipher::DES_BLOCK_SIZE - 1) / BlockCipher::DES_BLOCK_SIZE)
        return std::nullopt;
    return TokenHeader{blocks, clearLength};
}

// This format's DES numbers the bits of a byte from the lowest, the standard from the highest.
std::vector<uint8_t> WithBitsReversed(std::vector<uint8_t> bytes)
{
    for (uint8_t& byte : bytes)
    {
        uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            reversed = reversed << 1 | (byte >> bit & 1);
        byte = reversed;
    }
    return bytes;
}

// The cipher ignores the parity bits, but a provider may insist on them.
std::vector<uint8_t> StandardDesKey()
{
    std::vector<uint8_t> key = WithBitsReversed(BuiltInLegacyKey());
    for (uint8_t& byte : key)
        byte ^= std::popcount(byte) % 2 == 0;
    return key;
}

std::string CheckOf(std::span<const uint8_t> clear)
{
    uint32_t check = BuiltInLegacyCheckStart();
    for (uint32_t word; clear.size() >= sizeof word; clear = clear.subspan(sizeof word))
    {
        memcpy(&word, clear.data(), sizeof word);
        check ^= word;
    }
    return FormatText("%08lX", check);
}

std::optional<std::string> DecryptToken(const BlockCipher& des, std::string_view token)
{
    const std::optional<TokenHeader> header = ReadHeader(token);
    if (!header)
        return std::string(token);
    if (header->blocks == 0)
        return "";

    const size_t cipherDigits = header->blocks * BLOCK_DIGITS;
    if (token.size() < HEADER_DIGITS + cipherDigits)
        return std::nullopt;

    std::vector<uint8_t> data = WithBitsReversed(HexToBytes(token.substr(HEADER_DIGITS, cipherDigits)));
    if (!des.Decrypt(data))
        return std::nullopt;
    data.resize(header->clearLength);

    const std::vector<uint8_t> clear = WithBitsReversed(std::move(data));
    if (token.substr(HEADER_DIGITS + cipherDigits, CHECK_DIGITS) != CheckOf(clear))
        return std::string(token.substr(0, header->clearLength));
    return ClearTextOf(clear);
}

} // namespace

std::optional<std::string> DecryptLegacyTokens(std::string_view payload)
{
    BlockCipher des(__func__);
    if (payload.size() > MAX_PAYLOAD_LENGTH || !des.OpenDes(StandardDesKey()))
        return std::nullopt;

    std::vector<uint8_t> joined;
    for (const std::string_view token : SplitText(payload, '!'))
    {
        const std::optional<std::string> clear = DecryptToken(des, token.substr(0, MAX_TOKEN_LENGTH));
        if (!clear)
            return std::nullopt;
        joined.insert(joined.end(), clear->begin(), clear->end());
    }
    return WithoutSalt(joined);
}
