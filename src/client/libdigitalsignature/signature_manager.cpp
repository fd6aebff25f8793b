// The order of the routes, the embedded ones, and the test of the signer that all routes share.
#include "client/libdigitalsignature/signature_manager.h"

#include "client/libdigitalsignature/issuer_check.h"
#include "common/debug_log.h"
#include "server/libfileio/multiplesigncheck.h"

namespace
{

constexpr struct
{
    SignatureFlags flag;
    const wchar_t* name;
} SIGNERS[] = {
    {SIGNER_MAKER, MAKER_NAME_W},
    {SIGNER_WINDOWS, L"Microsoft Windows"},
    {SIGNER_WINDOWS, L"Microsoft Windows Component Publisher"},
    {SIGNER_WINDOWS, L"Microsoft Windows Hardware Compatibility Publisher"},
};

constexpr SignatureResult VERIFIED{ERROR_SUCCESS, true};

std::wstring DescribeSigners(const CXarDigitalSignatureManagerEx::Signers& signers)
{
    std::wstring text;
    for (const std::wstring& name : signers)
        text += L"[" + name + L"],";
    return signers.empty() ? L"ALL" : text;
}

} // namespace

const CSingletonWinTrustHelper& CSingletonWinTrustHelper::GetInstance()
{
    static const CSingletonWinTrustHelper instance;
    return instance;
}

CSingletonWinTrustHelper::CSingletonWinTrustHelper()
{
    if (SupportsMultipleSign())
        XAR_LOG(LOG_D, "%s - support multiple sign platform", __func__);
    else
        XAR_LOG(LOG_D, "%s - support single sign platform", __func__);
}

SignatureResult CXarDigitalSignatureManagerEx::VerifyDigitalSignature(const std::wstring& file, uint32_t flags,
                                                                      bool bStrong)
{
    const bool tryCatalog = flags & SIGNATURE_TRY_CATALOG;
    SignatureResult result;
    if (CSingletonWinTrustHelper::GetInstance().SupportsMultipleSign())
    {
        result = VerifyEmbeddedSignatureMultipleSign(file, flags, bStrong);
        if (result.verified || (tryCatalog && VerifyByMSCatalogMutipleSign(file, bStrong) == ERROR_SUCCESS))
            return VERIFIED;
    }
    else
    {
        result = VerifyEmbeddedSignatureSingleSign(file, flags);
        if (result.verified || VerifyDigitalSignatureCertInfoFile(file, flags) ||
            (tryCatalog && VerifyByMSCatalogSingleSign(file) == ERROR_SUCCESS))
            return VERIFIED;
    }

    CVerifyFileSignV2::WriteDigitalSignInvalidLog(file, static_cast<int32_t>(result.error));
    return result;
}

SignatureResult CXarDigitalSignatureManagerEx::VerifyEmbeddedSignatureMultipleSign(const std::wstring& file,
                                                                                   uint32_t flags, bool bStrong)
{
    CTrustCall call(MakeTrustSettings(), {.file = file.c_str()});
    call.EnableMultipleSign(bStrong);
    return VerifyEmbeddedSignature(__func__, file, flags, call);
}

SignatureResult CXarDigitalSignatureManagerEx::VerifyEmbeddedSignatureSingleSign(const std::wstring& file,
                                                                                 uint32_t flags)
{
    CTrustCall call(MakeTrustSettings(), {.file = file.c_str()});
    return VerifyEmbeddedSignature(__func__, file, flags, call);
}

SignatureResult CXarDigitalSignatureManagerEx::VerifyEmbeddedSignature(const char* function, const std::wstring& file,
                                                                       uint32_t flags, CTrustCall& call)
{
    XAR_LOGW(LOG_D, L"%S - >>> try to verify file=%s", function, file);
    const TrustOutcome outcome = VerifyEachSignature(function, call, flags);
    bool verified = outcome.error == ERROR_SUCCESS;

    // Known keys make up for a chain that cannot be built, not for a signer that is not allowed.
    if (!verified && outcome.bCallFailed)
    {
        XAR_LOG(LOG_D, "%s - try to verify by certificate information", function);
        WINTRUST_DATA settings = MakeTrustSettings();
        verified = CVerifyFileSignV2::GetInstance().VerifyEmbeddedSignatureByCertInfo(file, settings);
        if (verified)
            XAR_LOG(LOG_D, "%s - successfully to verify by certificate information", function);
        else
            XAR_LOG(LOG_D, "%s - failed to verify by certificate information", function);
    }
    XAR_LOG(LOG_D, "%s - <<<", function);
    return verified ? VERIFIED : SignatureResult{outcome.error, false};
}

// A verification never waits for the network.
WINTRUST_DATA CXarDigitalSignatureManagerEx::MakeTrustSettings()
{
    return {.cbStruct = sizeof(WINTRUST_DATA),
            .dwUIChoice = WTD_UI_NONE,
            .fdwRevocationChecks = WTD_REVOKE_NONE,
            .dwStateAction = WTD_STATEACTION_VERIFY,
            .dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_SAFER_FLAG | WTD_CACHE_ONLY_URL_RETRIEVAL};
}

CXarDigitalSignatureManagerEx::TrustOutcome CXarDigitalSignatureManagerEx::VerifyEachSignature(const char* function,
                                                                                               CTrustCall& call,
                                                                                               uint32_t flags)
{
    TrustOutcome outcome{static_cast<DWORD>(TRUST_E_NOSIGNATURE), false};
    for (DWORD index = 0; outcome.error != ERROR_SUCCESS && index <= call.SecondaryCount(); ++index)
    {
        outcome.error = call.Verify(index);
        if (outcome.error != ERROR_SUCCESS)
        {
            outcome.bCallFailed = true;
            if (call.IsForCatalog())
                XAR_LOG(LOG_D, "%s - failed to call WinVerifyTrust(), err=%x", function, outcome.error);
            else
                XAR_LOG(LOG_D, "%s - failed to call WinVerifyTrust(), StatusVerify=%x, GetLastError=%x", function,
                        outcome.error, GetLastError());
        }
        else if (flags == 0)
            XAR_LOG(LOG_D, "%s - find a valid digital signature and no need to check signer", function);
        else if (!IsSignerAllowed(function, GetSignerFromhWVTStateData(call.State()), flags))
            outcome.error = ERROR_FAILED_ISSUER_CHECK;
    }
    call.Close();
    return outcome;
}

bool CXarDigitalSignatureManagerEx::IsSignerAllowed(const char* function, const std::wstring& signer, uint32_t flags)
{
    const bool allowed = VerifySignerForDigitalSignature(signer, PrepareSigners(static_cast<uint8_t>(flags)));
    if (allowed)
        XAR_LOG(LOG_D, "%s - find a valid digital signature and signer is correct", function);
    else
        XAR_LOG(LOG_D, "%s - find a valid digital signature but signer is incorrect", function);
    return allowed;
}

CXarDigitalSignatureManagerEx::Signers CXarDigitalSignatureManagerEx::PrepareSigners(uint8_t flags)
{
    Signers signers;
    for (const auto& [flag, name] : SIGNERS)
    {
        if (flags & flag)
            signers.insert(name);
    }
    XAR_LOGW(LOG_D, L"%S - allowed signers=%s", __func__, DescribeSigners(signers));
    return signers;
}

std::wstring CXarDigitalSignatureManagerEx::GetSignerFromhWVTStateData(HANDLE state)
{
    const auto fail = [function = __func__](const char* what) {
        XAR_LOG(LOG_D, "%s - %s", function, what);
        return std::wstring();
    };

    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
    if (!provider)
        return fail("failed to call WTHelperProvDataFromStateData() to get Provider Data");
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (!signer)
        return fail("failed to call WTHelperGetProvSignerFromChain() to get Provider Signer");
    const CRYPT_PROVIDER_CERT* certificate = WTHelperGetProvCertFromChain(signer, 0);
    if (!certificate)
        return fail("failed to call WTHelperGetProvCertFromChain() to get Provider Certificate");
    if (!certificate->pCert)
        return fail("failed to get Signer Certificate");

    std::wstring name;
    try
    {
        name = GetCertificateName(certificate->pCert);
        XAR_LOGW(LOG_D, L"%S - get signer=[%s] for the digital signature", __func__, name);
    }
    catch (const std::exception& exception)
    {
        XAR_LOG(LOG_D, "%s - exception was thrown=[%s]", __func__, exception.what());
    }
    return name;
}

bool CXarDigitalSignatureManagerEx::VerifySignerForDigitalSignature(const std::wstring& signer, const Signers& allowed)
{
    if (allowed.empty())
    {
        XAR_LOG(LOG_D, "%s - no need to check signers, bypass", __func__);
        return true;
    }

    const bool found = allowed.contains(signer);
    if (found)
        XAR_LOGW(LOG_D, L"%S - signer=[%s] is in trusted list", __func__, signer);
    else
        XAR_LOGW(LOG_D, L"%S - signer=[%s] is not in trusted list", __func__, signer);
    return found;
}
