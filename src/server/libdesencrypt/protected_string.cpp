#include "server/libdesencrypt/protected_string.h"

#include "common/base64.h"
#include "common/hex.h"
#include "common/text.h"
#include "server/libdesencrypt/built_in_keys.h"
#include "server/libdesencrypt/ciphers.h"
#include "server/libdesencrypt/installation_key.h"
#include "server/libdesencrypt/key_helper.h"
#include "server/libdesencrypt/legacy_tokens.h"

#include <cstring>

namespace
{

using ClearText = std::optional<std::string>;

const InstallationKey g_installationKey;

std::vector<uint8_t> Base64ToBytes(std::string_view text)
{
    Base64Coder coder;
    coder.Decode(text);
    return {coder.DecodedBytes().begin(), coder.DecodedBytes().end()};
}

ClearText DecryptAes(std::vector<uint8_t> data, std::span<const uint8_t> key, std::span<const uint8_t> vector)
{
    BlockCipher aes("DecryptTaggedString");
    if (data.empty() || !aes.OpenAes(key, vector) || !aes.Decrypt(data))
        return std::nullopt;
    return WithoutSalt(data);
}

ClearText DecryptHex(std::string_view payload)
{
    return DecryptAes(HexToBytes(payload), BuiltInAesKey(), BuiltInAesVector());
}

ClearText DecryptBase64(std::string_view payload)
{
    return DecryptAes(Base64ToBytes(payload), BuiltInAesKey(), BuiltInAesVector());
}

ClearText DecryptWithInstallationKey(std::string_view payload)
{
    const std::string key = g_installationKey.Text();
    if (key.empty())
        return std::nullopt;
    return DecryptAes(Base64ToBytes(payload), AsBytes(key), BuiltInInstallationVector());
}

ClearText DecryptUntagged(std::string_view text)
{
    if (text.empty() || text.size() % 2 != 0)
        return std::nullopt;
    return UnprotectHexText(text, BuiltInEntropy(), CRYPTPROTECT_UI_FORBIDDEN);
}

// The forms whose failure leaves the text as it was.
constexpr struct
{
    std::string_view tag;
    ClearText (*decrypt)(std::string_view payload);
} SALTED_FORMS[] = {
    {"!CRYPT!", DecryptLegacyTokens},
    {"!CRYPTEX!", DecryptHex},
    {"!CRYPTEX3!", DecryptBase64},
    {"!CRYPTCSTEX!", DecryptWithInstallationKey},
};

} // namespace

int DecryptTaggedString(std::string& text)
{
    for (const auto& [tag, decrypt] : SALTED_FORMS)
    {
        if (text.starts_with(tag))
        {
            text = decrypt(std::string_view(text).substr(tag.size())).value_or(text);
            return DECRYPT_DONE;
        }
    }
    if (text.starts_with(TAG_SERVER_KEY) || text.starts_with(TAG_SECOND_SERVER_KEY))
    {
        KeyHelper().SecretDecrypt(text);
        return DECRYPT_DONE;
    }

    const ClearText clear = DecryptUntagged(text);
    text = clear.value_or("");
    return clear ? DECRYPT_DONE : DECRYPT_FAILED;
}

int DecryptTaggedString(char* text)
{
    if (!text)
        return DECRYPT_FAILED;

    std::string copy = text;
    const int result = DecryptTaggedString(copy);
    CopyText(text, strlen(text) + 1, copy);
    return result;
}

int DecryptString(std::string& text)
{
    return DecryptTaggedString(text);
}

int DecryptString(char* text)
{
    return DecryptTaggedString(text);
}
