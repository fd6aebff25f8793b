#include "server/libdesencrypt/key_helper.h"

#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/hex.h"
#include "common/registry.h"
#include "common/text.h"
#include "server/libdesencrypt/ciphers.h"

#include <charconv>

namespace
{

constexpr size_t BLOCK_SIZE = BlockCipher::AES_BLOCK_SIZE;

// A key text is the key followed by the vector.
constexpr size_t MIN_KEY_TEXT_LENGTH = BlockCipher::AES_KEY_SIZE + BLOCK_SIZE;

std::string ReadServerKey(const char* function, const char* name)
{
    constexpr DWORD MAX_VALUE_BYTES = 1024;

    RegistryKey key;
    std::string hex;
    if (const LSTATUS openError = key.Open(HKEY_LOCAL_MACHINE, REG_SERVER_INFORMATION_KEY "\\data"))
        XAR_LOG(LOG_E, "%s - Failed to open registry key, Windows error code: 0x%x", function, openError);
    else if (const LSTATUS readError = key.ReadString(name, hex, MAX_VALUE_BYTES))
        XAR_LOG(LOG_E, "%s - Failed to query registry key, Windows error code: 0x%x", function, readError);
    else
        return KeyHelper::UnProtectData(hex);
    return "";
}

// Removes the count from the end of the text. Nothing when it is not a number from 1 to the block size.
std::optional<size_t> TakePaddingCount(std::string& text)
{
    constexpr size_t COUNT_DIGITS = 2;

    const size_t start = text.size() - std::min(text.size(), COUNT_DIGITS);
    const std::string digits = text.substr(start);
    text.erase(start);

    size_t count = 0;
    const char* end = std::from_chars(digits.data(), digits.data() + digits.size(), count).ptr;
    if (end - digits.data() != COUNT_DIGITS || count < 1 || count > BLOCK_SIZE)
        return std::nullopt;
    return count;
}

} // namespace

KeyHelper::KeyHelper()
{
    get_perserverkey();
    get_perserverkey_s();
}

bool KeyHelper::SecretDecrypt(std::string& text)
{
    const bool isSecond = text.starts_with(TAG_SECOND_SERVER_KEY);
    if (!isSecond && !text.starts_with(TAG_SERVER_KEY))
        return false;
    const std::string keyText = isSecond ? get_perserverkey_s() : get_perserverkey();
    if (keyText.size() < MIN_KEY_TEXT_LENGTH)
        return false;

    text.erase(0, (isSecond ? TAG_SECOND_SERVER_KEY : TAG_SERVER_KEY).size());
    const std::optional<size_t> padding = TakePaddingCount(text);
    if (!padding)
        return false;

    BlockCipher aes("KeyHelper::SecretDecrypt");
    std::vector<uint8_t> data = HexToBytes(text);
    if (!aes.OpenAes(AsBytes(keyText), AsBytes(keyText).subspan(BlockCipher::AES_KEY_SIZE)) || !aes.Decrypt(data))
        return false;

    // A count below the real padding would claim bytes that are not text.
    const size_t length = data.size() / BLOCK_SIZE * BLOCK_SIZE + BLOCK_SIZE - *padding;
    if (length > data.size())
        return false;
    text = ClearTextOf(std::span(data).first(length));
    return true;
}

std::string KeyHelper::UnProtectData(std::string_view hex)
{
    const std::optional<std::string> clear = UnprotectHexText(hex, {}, 0);
    if (!clear)
        XAR_LOG(LOG_E, "%s - The decryption phase failed.Error:%d", "KeyHelper::UnProtectData", GetLastError());
    return clear.value_or("");
}

std::string KeyHelper::get_perserverkey()
{
    if (m_perServerKey.empty())
        m_perServerKey = ReadServerKey("KeyHelper::get_perserverkey", "skos");
    return m_perServerKey;
}

std::string KeyHelper::get_perserverkey_s()
{
    if (m_secondPerServerKey.empty())
        m_secondPerServerKey = ReadServerKey("KeyHelper::get_perserverkey_s", "skos_s");
    return m_secondPerServerKey;
}
