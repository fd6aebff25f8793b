// The decryptions that Windows does for the protected strings.
#pragma once

#include "common/crypto_handles.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A key in the AES provider. Failures are logged under the name of `caller`.
class BlockCipher
{
public:
    static constexpr size_t AES_KEY_SIZE = 32;
    static constexpr size_t AES_BLOCK_SIZE = 16;
    static constexpr size_t DES_BLOCK_SIZE = 8;

    explicit BlockCipher(const char* caller) : m_caller(caller) {}

    // AES-256 in CBC mode. Decrypt takes a whole message and removes its padding.
    bool OpenAes(std::span<const uint8_t> key, std::span<const uint8_t> vector);

    // DES. Decrypt takes each block by itself, and knows no padding.
    bool OpenDes(std::span<const uint8_t> key);

    bool Decrypt(std::vector<uint8_t>& data) const;

private:
    bool Open(ALG_ID algorithm, DWORD mode, std::span<const uint8_t> key, std::span<const uint8_t> vector);

    const char* m_caller;
    bool m_bPadded = false;
    UniqueCryptProvider m_provider;
    UniqueCryptKey m_key;
};

// The clear text of a data-protection blob given in hexadecimal. On failure the last error tells why.
std::optional<std::string> UnprotectHexText(std::string_view hex, std::vector<uint8_t> entropy, DWORD flags);

// Clear bytes as text: they end at the first zero.
std::string ClearTextOf(std::span<const uint8_t> bytes);

// The older forms encrypt three characters of salt ahead of the text. Nothing when even those are missing.
std::optional<std::string> WithoutSalt(std::span<const uint8_t> bytes);
