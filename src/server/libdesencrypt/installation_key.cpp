#include "server/libdesencrypt/installation_key.h"

#include "common/checked_format.h"
#include "common/crypto_handles.h"
#include "common/hex.h"
#include "common/registry.h"
#include "common/seam.h"
#include "common/text.h"

#include <ctime>

namespace
{

constexpr char KEY_PATH[] = "SOFTWARE\\Corvane\\Quorvel\\DE";
constexpr char VALUE_NAME[] = "InstallDateTime";
constexpr DWORD VALUE_SIZE = 32;

// Empty when it cannot be stored: a key that changed with every load would be of no use.
std::string RecordInstallDateTime(const RegistryKey& key)
{
    const __time64_t seconds = g_seam.Now();
    tm now{};
    _localtime64_s(&now, &seconds);

    // The hour does take four digits.
    char value[VALUE_SIZE] = {};
    CopyText(value, FormatText("%04d%02d%02d%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour,
                               now.tm_min, now.tm_sec));
    return key.Write(VALUE_NAME, REG_SZ, value, sizeof value) == ERROR_SUCCESS ? value : "";
}

} // namespace

InstallationKey::InstallationKey()
{
    RegistryKey key;
    const bool isWritable = key.Create(HKEY_LOCAL_MACHINE, KEY_PATH, KEY_ALL_ACCESS) == ERROR_SUCCESS;
    if (!isWritable)
        key.Open(HKEY_LOCAL_MACHINE, KEY_PATH);
    if (key.ReadString(VALUE_NAME, m_installDateTime, VALUE_SIZE) == ERROR_FILE_NOT_FOUND && isWritable)
        m_installDateTime = RecordInstallDateTime(key);
}

// Hashed on demand: the constructor runs under the loader lock, where no provider should be loaded.
std::string InstallationKey::Text() const
{
    UniqueCryptProvider provider;
    UniqueCryptHash hash;
    uint8_t digest[SHA1_DIGEST_SIZE];
    DWORD size = sizeof digest;
    const bool isHashed = !m_installDateTime.empty() &&
                          CryptAcquireContextW(provider.Put(), nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
                          CryptCreateHash(provider.Get(), CALG_SHA1, 0, 0, hash.Put()) &&
                          CryptHashData(hash.Get(), AsBytes(m_installDateTime).data(), m_installDateTime.size(), 0) &&
                          CryptGetHashParam(hash.Get(), HP_HASHVAL, digest, &size, 0);
    return isHashed ? ToUpper(BytesToHex(digest)) : "";
}
