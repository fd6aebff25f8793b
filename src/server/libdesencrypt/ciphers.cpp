#include "server/libdesencrypt/ciphers.h"

#include "common/debug_log.h"
#include "common/hex.h"
#include "common/seam.h"

#include <algorithm>
#include <cstddef>

namespace
{

struct PlainKeyBlob
{
    BLOBHEADER header;
    DWORD keySize;
    uint8_t key[BlockCipher::AES_KEY_SIZE];
};
static_assert(sizeof(PlainKeyBlob) == 44 && offsetof(PlainKeyBlob, key) == 12);

const char* AesProviderName()
{
    OSVERSIONINFOA version{sizeof version};
    const bool isWindowsXp = g_seam.GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
                             version.dwMajorVersion == 5 && version.dwMinorVersion == 1;
    return isWindowsXp ? "Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)"
                       : "Microsoft Enhanced RSA and AES Cryptographic Provider";
}

} // namespace

bool BlockCipher::OpenAes(std::span<const uint8_t> key, std::span<const uint8_t> vector)
{
    m_bPadded = true;
    return Open(CALG_AES_256, CRYPT_MODE_CBC, key.first(AES_KEY_SIZE), vector.first(AES_BLOCK_SIZE));
}

bool BlockCipher::OpenDes(std::span<const uint8_t> key)
{
    m_bPadded = false;
    return Open(CALG_DES, CRYPT_MODE_ECB, key.first(DES_BLOCK_SIZE), {});
}

bool BlockCipher::Open(ALG_ID algorithm, DWORD mode, std::span<const uint8_t> key, std::span<const uint8_t> vector)
{
    if (!CryptAcquireContextA(m_provider.Put(), nullptr, AesProviderName(), PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
    {
        XAR_LOG(LOG_E, "%s - A cryptographic provider has not been acquired.Error:%d", m_caller, GetLastError());
        return false;
    }

    PlainKeyBlob blob{{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, algorithm}, static_cast<DWORD>(key.size())};
    std::ranges::copy(key, blob.key);
    if (!CryptImportKey(m_provider.Get(), reinterpret_cast<const BYTE*>(&blob),
                        offsetof(PlainKeyBlob, key) + key.size(), 0, 0, m_key.Put()))
    {
        XAR_LOG(LOG_E, "%s - Import Key failed.Error:%d", m_caller, GetLastError());
        return false;
    }

    if ((!vector.empty() && !CryptSetKeyParam(m_key.Get(), KP_IV, vector.data(), 0)) ||
        !CryptSetKeyParam(m_key.Get(), KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0))
    {
        XAR_LOG(LOG_E, "%s - Set Key Param.Error:%d", m_caller, GetLastError());
        return false;
    }
    return true;
}

bool BlockCipher::Decrypt(std::vector<uint8_t>& data) const
{
    DWORD size = data.size();
    if (size == 0 || size % (m_bPadded ? AES_BLOCK_SIZE : DES_BLOCK_SIZE) != 0)
        SetLastError(NTE_BAD_LEN);
    else if (CryptDecrypt(m_key.Get(), 0, m_bPadded, 0, data.data(), &size))
    {
        data.resize(size);
        return true;
    }
    XAR_LOG(LOG_E, "%s - Decrypt Error:%d", m_caller, GetLastError());
    return false;
}

std::optional<std::string> UnprotectHexText(std::string_view hex, std::vector<uint8_t> entropy, DWORD flags)
{
    std::vector<uint8_t> bytes = HexToBytes(hex);
    DATA_BLOB protectedBlob{static_cast<DWORD>(bytes.size()), bytes.data()};
    DATA_BLOB entropyBlob{static_cast<DWORD>(entropy.size()), entropy.data()};
    DATA_BLOB clear{};
    if (!CryptUnprotectData(&protectedBlob, nullptr, entropy.empty() ? nullptr : &entropyBlob, nullptr, nullptr, flags,
                            &clear))
        return std::nullopt;

    const UniqueLocal clearOwner(clear.pbData);
    return ClearTextOf({clear.pbData, clear.cbData});
}

std::string ClearTextOf(std::span<const uint8_t> bytes)
{
    return {bytes.begin(), std::ranges::find(bytes, 0)};
}

std::optional<std::string> WithoutSalt(std::span<const uint8_t> bytes)
{
    constexpr size_t SALT_SIZE = 3;

    if (bytes.size() < SALT_SIZE)
        return std::nullopt;
    return ClearTextOf(bytes.subspan(SALT_SIZE));
}
