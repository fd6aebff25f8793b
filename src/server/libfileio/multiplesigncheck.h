// Accepts an intact signature that has no trusted chain, when it was made with one of the maker's known keys.
#pragma once

#include "common/locks.h"
#include "server/libfileio/signed_message.h"
#include "server/libfileio/wintrust_call.h"

#include <set>

class CVerifyFileSignV2
{
public:
    using PublicKey = std::vector<BYTE>;

    struct CertInfo
    {
        PublicKey primaryKey;
        std::wstring signerName;
        std::vector<PublicKey> secondaryKeys;
    };

    // The process-wide instance. It reads the known keys once, when it is first asked for.
    static CVerifyFileSignV2& GetInstance();

    CVerifyFileSignV2();

    // Sets the provider flags of `trustData` to "hash only". Any thread may call.
    bool VerifyEmbeddedSignatureByCertInfo(const std::wstring& path, WINTRUST_DATA& trustData) const;

    // Leaves the last refused file in DSInvalidLogLastInfo.log, for the client to report.
    static void WriteDigitalSignInvalidLog(const std::wstring& path, int32_t error);

    // Adds the keys of that library. Without a path it is the one beside this module, a pending update first.
    bool LoadLorvexAndUpdatePublicKeyList(const wchar_t* path);

    static bool IntegrityCheckForLorvex(const std::wstring& path);
    static bool IsIntegrityCheckEnabled(const std::wstring& path);

    // True when every signature of the file is intact and was made for it. No chain is judged.
    static bool VerifySignatureAndGetCertInfo(const std::wstring& path, CertInfo& info);

private:
    static bool VerifySecondarySignatureAndGetCertInfo(const CRYPT_DATA_BLOB& blob, const CImageFile& file,
                                                       std::vector<PublicKey>& keys);
    static LONG VerifyEmbeddedSignatureV1(const std::wstring& path, WINTRUST_DATA trustData);
    static LONG VerifyEmbeddedSignatureV2(const std::wstring& path, WINTRUST_DATA trustData, bool bStrong);
    static CMessageParameter GetInfoFromMsg(HCRYPTMSG message, DWORD parameter);
    static std::optional<std::wstring> GetCurrentModulePath();
    static std::wstring FindLorvex();

    bool HasKnownKey(const CertInfo& info) const;

    CWinTrustLibrary m_winTrust;
    std::set<PublicKey> m_knownKeys;
    mutable CCriticalSectionLocker m_keyLock;
};
