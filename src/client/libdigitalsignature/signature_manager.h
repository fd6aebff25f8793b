// Decides whether a file carries a valid Authenticode signature of an allowed signer. Any thread may call.
#pragma once

#include "server/libfileio/signed_message.h"
#include "server/libfileio/wintrust_call.h"

#include <cstdint>
#include <set>

// Without a signer flag, any signer passes.
enum SignatureFlags : uint32_t
{
    SIGNER_MAKER = 0x1,
    SIGNER_WINDOWS = 0x2,

    // When no embedded signature passes. A catalog must be signed by Windows, whatever the signer flags say.
    SIGNATURE_TRY_CATALOG = 0x10000,
};

struct SignatureResult
{
    // 0 when verified, else a trust status, a Windows error or ERROR_FAILED_ISSUER_CHECK.
    DWORD error;
    bool verified;
};

class CSingletonWinTrustHelper : public CWinTrustLibrary
{
public:
    static const CSingletonWinTrustHelper& GetInstance();

private:
    CSingletonWinTrustHelper();
};

class CXarDigitalSignatureManagerEx
{
public:
    using Signers = std::set<std::wstring>;

    // Tries the routes below that the platform has, and records a file that fails them all.
    static SignatureResult VerifyDigitalSignature(const std::wstring& file, uint32_t flags, bool bStrong);

    // Through WinVerifyTrust and, where that refuses a signature, the maker's known keys.
    static SignatureResult VerifyEmbeddedSignatureMultipleSign(const std::wstring& file, uint32_t flags, bool bStrong);
    static SignatureResult VerifyEmbeddedSignatureSingleSign(const std::wstring& file, uint32_t flags);

    // Through the certificate chains, for platforms whose WinVerifyTrust does not see nested signatures.
    static bool VerifyDigitalSignatureCertInfoFile(const std::wstring& file, uint32_t flags);

    // 0 when verified.
    static DWORD VerifyByMSCatalogMutipleSign(const std::wstring& file, bool bStrong);
    static DWORD VerifyByMSCatalogSingleSign(const std::wstring& file);

    static Signers PrepareSigners(uint8_t flags);
    static std::wstring GetSignerFromhWVTStateData(HANDLE state);
    static bool VerifySignerForDigitalSignature(const std::wstring& signer, const Signers& allowed);

private:
    struct TrustOutcome
    {
        DWORD error;
        bool bCallFailed;
    };

    // A `function` argument is the route in whose name the steps are logged.
    static WINTRUST_DATA MakeTrustSettings();
    static TrustOutcome VerifyEachSignature(const char* function, CTrustCall& call, uint32_t flags);
    static bool IsSignerAllowed(const char* function, const std::wstring& signer, uint32_t flags);
    static SignatureResult VerifyEmbeddedSignature(const char* function, const std::wstring& file, uint32_t flags,
                                                   CTrustCall& call);

    // `depth` counts the signatures in which this one is nested.
    static bool VerifyDigitalSignatureCertInfoBlob(const CRYPT_DATA_BLOB& blob, const CImageFile& file, uint32_t flags,
                                                   int depth);
    static bool VerifyDigitalSignatureCertInfo(const SignedMessage& signature, const CImageFile& file, uint32_t flags,
                                               int depth);
};
