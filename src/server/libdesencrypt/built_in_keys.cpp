#include "server/libdesencrypt/built_in_keys.h"

#include "build_settings.h"

#include <array>
#include <cstring>
#include <string_view>

namespace
{

// Not constexpr: a call stops the compilation, with this name in the message.
[[maybe_unused]] void SettingIsNotHexadecimal() {}

// N bytes from a setting of 2 * N hexadecimal digits, masked so that the module's file does not hold them
// whole. That defeats a search of the file, not someone who reads the code.
template <size_t N>
class MaskedBytes
{
public:
    consteval MaskedBytes(const char (&digits)[2 * N + 1])
    {
        for (size_t i = 0; i < N; ++i)
            m_masked[i] = (ValueOf(digits[2 * i]) << 4 | ValueOf(digits[2 * i + 1])) ^ MaskAt(i);
    }

    std::vector<uint8_t> Reveal() const
    {
        // Volatile, or the optimiser would take the mask off at compile time.
        const volatile uint8_t* masked = m_masked.data();
        std::vector<uint8_t> bytes(N);
        for (size_t i = 0; i < N; ++i)
            bytes[i] = masked[i] ^ MaskAt(i);
        return bytes;
    }

private:
    static consteval uint8_t ValueOf(char digit)
    {
        const size_t position = std::string_view("0123456789abcdef0123456789ABCDEF").find(digit);
        if (position == std::string_view::npos)
            SettingIsNotHexadecimal();
        return position % 16;
    }

    static constexpr uint8_t MaskAt(size_t i) { return static_cast<uint8_t>(0xA5 + 0x3B * i); }

    std::array<uint8_t, N> m_masked{};
};

constexpr MaskedBytes<32> AES_KEY = XARJOV_STRING_AES_KEY;
constexpr MaskedBytes<16> AES_VECTOR = XARJOV_STRING_AES_VECTOR;
constexpr MaskedBytes<16> INSTALLATION_VECTOR = XARJOV_STRING_INSTALLATION_VECTOR;
constexpr MaskedBytes<35> ENTROPY = XARJOV_STRING_ENTROPY;
constexpr MaskedBytes<8> LEGACY_KEY_START = XARJOV_STRING_LEGACY_KEY_START;
constexpr MaskedBytes<4> LEGACY_CHECK_START = XARJOV_STRING_LEGACY_CHECK_START;

constexpr std::string_view LEGACY_TEXT_1 = XARJOV_STRING_LEGACY_TEXT_1;
constexpr std::string_view LEGACY_TEXT_2 = XARJOV_STRING_LEGACY_TEXT_2;
static_assert(LEGACY_TEXT_1.size() == 17 && LEGACY_TEXT_2.size() == 16);

} // namespace

std::vector<uint8_t> BuiltInAesKey()
{
    return AES_KEY.Reveal();
}

std::vector<uint8_t> BuiltInAesVector()
{
    return AES_VECTOR.Reveal();
}

std::vector<uint8_t> BuiltInInstallationVector()
{
    return INSTALLATION_VECTOR.Reveal();
}

std::vector<uint8_t> BuiltInEntropy()
{
    return ENTROPY.Reveal();
}

// Each step mixes one character of each text into a running value, and folds that into one of the key's
// four little-endian words in turn.
std::vector<uint8_t> BuiltInLegacyKey()
{
    constexpr unsigned MULTIPLIER = 40503;

    std::vector<uint8_t> key = LEGACY_KEY_START.Reveal();
    uint16_t running = 0;
    for (size_t step = 0; step < LEGACY_TEXT_1.size(); ++step)
    {
        running = running * MULTIPLIER + (LEGACY_TEXT_1[step] << 8 | LEGACY_TEXT_2[step % LEGACY_TEXT_2.size()]);
        const size_t word = 2 * step % key.size();
        key[word] ^= running & 0xFF;
        key[word + 1] ^= running >> 8;
    }
    return key;
}

uint32_t BuiltInLegacyCheckStart()
{
    uint32_t start;
    memcpy(&start, LEGACY_CHECK_START.Reveal().data(), sizeof start);
    return start;
}
