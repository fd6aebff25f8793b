// The steps of one CCspEncrypter operation, and the CryptoAPI objects that they share.
#pragma once

#include "common/crypto_handles.h"
#include "server/libcspencrypter/csp_encrypter.h"

#include <span>

// Steps return a CspResult. What was acquired and not released goes with the helper.
class CCspHelper
{
public:
    ~CCspHelper();

    // Keeps nobody else from reading, writing or deleting the file.
    static UniqueHandle OpenShared(const wchar_t* path, DWORD access, DWORD disposition = OPEN_EXISTING);

    // An empty file cannot be mapped, so it can be neither imported nor exported.
    static int FileImportContent(const wchar_t* path, std::ostream& output);
    static int FileExportContent(const wchar_t* path, const std::stringstream& input);

    int CryptoAcquireContext();
    int CryptoReleaseContext();
    int CryptoAcquireSessionKey();
    int CryptoReleaseSessionKey();

    // These need the session key.
    int CryptoEncryptStream(std::istream& input, std::ostream& output) const;
    int CryptoDecryptStream(std::istream& input, std::ostream& output) const;

    // These need the context, and write the raw SHA-1 digest.
    int CryptoHashStream(const wchar_t* path, std::ostream& output);
    int CryptoHashStream(std::istream& input, std::ostream& output);

    static std::string StreamToHex(std::istream& input);
    static void StreamToBuffer(std::istream& input, ICspBuffer& buffer);
    static double Log2(double value);

private:
    int BeginHash(const char* function);
    int AddToHash(const char* function, std::span<const uint8_t> data);
    int EndHash(const char* function, std::ostream& output);

    UniqueCryptProvider m_provider;
    UniqueCryptHash m_hash;
    UniqueCryptKey m_sessionKey;
};
