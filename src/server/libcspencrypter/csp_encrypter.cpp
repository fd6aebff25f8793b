#include "server/libcspencrypter/csp_encrypter.h"

#include "common/client_keys.h"
#include "common/mbwc.h"
#include "common/registry.h"
#include "server/libcspencrypter/csp_helper.h"

#include <sstream>

namespace
{

using Cipher = int (CCspHelper::*)(std::istream&, std::ostream&) const;

// Files below this size are hashed from a copy in memory.
uint64_t ReadHashThreshold()
{
    constexpr uint64_t DEFAULT_THRESHOLD = 64 * 1024 * 1024;

    RegistryKey key;
    key.Open(HKEY_LOCAL_MACHINE, REG_MISC_KEY);
    uint64_t threshold = 0; // a DWORD value fills the low half
    DWORD size = sizeof threshold;
    return key.Query("Sha1CalculateThreshold", nullptr, &threshold, &size) == ERROR_SUCCESS ? threshold
                                                                                            : DEFAULT_THRESHOLD;
}

bool IsWorthImporting(const wchar_t* path)
{
    const uint64_t threshold = ReadHashThreshold();
    if (threshold == 0)
        return false;

    const UniqueHandle file = CCspHelper::OpenShared(path, FILE_READ_ATTRIBUTES);
    LARGE_INTEGER size;
    return file && GetFileSizeEx(file.Get(), &size) && size.QuadPart != 0 &&
           static_cast<uint64_t>(size.QuadPart) < threshold;
}

int HashFile(const wchar_t* path, std::ostream& digest)
{
    if (!path)
        return CSP_BAD_INPUT;

    CCspHelper helper;
    if (const int result = helper.CryptoAcquireContext())
        return result;

    if (std::stringstream content; IsWorthImporting(path) && CCspHelper::FileImportContent(path, content) == CSP_OK)
        return helper.CryptoHashStream(content, digest);
    return helper.CryptoHashStream(path, digest);
}

int HashStream(std::istream& input, std::ostream& digest)
{
    CCspHelper helper;
    if (const int result = helper.CryptoAcquireContext())
        return result;
    return helper.CryptoHashStream(input, digest);
}

int CipherFile(Cipher cipher, const wchar_t* source, std::ostream& output)
{
    if (!source)
        return CSP_BAD_INPUT;

    std::stringstream content;
    CCspHelper helper;
    if (const int result = CCspHelper::FileImportContent(source, content))
        return result;
    if (const int result = helper.CryptoAcquireContext())
        return result;
    if (const int result = helper.CryptoAcquireSessionKey())
        return result;
    return (helper.*cipher)(content, output);
}

int CipherFileToFile(Cipher cipher, const wchar_t* source, const wchar_t* destination)
{
    if (!destination)
        return CSP_BAD_INPUT;

    std::stringstream output;
    if (const int result = CipherFile(cipher, source, output))
        return result;
    return CCspHelper::FileExportContent(destination, output);
}

} // namespace

int CCspEncrypter::EncryptFileToFile(const wchar_t* source, const wchar_t* destination) const
{
    return CipherFileToFile(&CCspHelper::CryptoEncryptStream, source, destination);
}

int CCspEncrypter::DecryptFileToMemory(const wchar_t* source, std::string& content) const
{
    std::stringstream output;
    const int result = CipherFile(&CCspHelper::CryptoDecryptStream, source, output);
    if (result == CSP_OK)
        content = std::move(output).str();
    return result;
}

int CCspEncrypter::DecryptFileToFile(const wchar_t* source, const wchar_t* destination) const
{
    return CipherFileToFile(&CCspHelper::CryptoDecryptStream, source, destination);
}

int CCspEncrypter::Sha1CalculateStream(std::istream& input, std::wstring& digest) const
{
    std::stringstream raw;
    const int result = HashStream(input, raw);
    if (result == CSP_OK)
        digest = MBWC::MBToWCString(CCspHelper::StreamToHex(raw).c_str());
    return result;
}

int CCspEncrypter::Sha1CalculateFile(const wchar_t* path, ICspBuffer& digest) const
{
    std::stringstream raw;
    const int result = HashFile(path, raw);
    if (result == CSP_OK)
        CCspHelper::StreamToBuffer(raw, digest);
    return result;
}

int CCspEncrypter::Sha1CalculateFile(const wchar_t* path, std::string& digest) const
{
    std::stringstream raw;
    const int result = HashFile(path, raw);
    if (result == CSP_OK)
        digest = CCspHelper::StreamToHex(raw);
    return result;
}

int CCspEncrypter::Sha1CalculateFile(const wchar_t* path, std::wstring& digest) const
{
    std::string narrow;
    const int result = Sha1CalculateFile(path, narrow);
    if (result == CSP_OK)
        digest = MBWC::MBToWCString(narrow.c_str());
    return result;
}

int CCspEncrypter::Sha1CalculateFileToFile(const wchar_t* source, const wchar_t* destination) const
{
    if (!source || !destination)
        return CSP_BAD_INPUT;

    std::stringstream content;
    std::stringstream raw;
    if (const int result = CCspHelper::FileImportContent(source, content))
        return result;
    if (const int result = HashStream(content, raw))
        return result;
    return CCspHelper::FileExportContent(destination, raw);
}
