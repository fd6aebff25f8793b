// The route that judges a signature and its certificate chain without WinVerifyTrust.
#include "client/libdigitalsignature/signature_manager.h"

#include "common/debug_log.h"
#include "common/seam.h"

#include <algorithm>
#include <stdexcept>

namespace
{

constexpr const char* FUNCTION = "VerifyDigitalSignatureCertInfo";
constexpr const char* QUERY_FAILED = "failed to call CryptQueryObject() to query digital signature";

// Signing tools nest one level deep. The limit keeps a crafted file from exhausting the stack.
constexpr int MAX_NESTING_DEPTH = 8;

// Code stays valid after its certificate has expired.
constexpr DWORD POLICY_SETTINGS = WTPF_IGNOREEXPIRATION | WTPF_IGNOREREVOKATION;

void Require(bool condition, const char* failure)
{
    if (!condition)
        throw std::runtime_error(failure);
}

// The steps of this route raise their failures; each of its functions answers them with false.
template <class Steps>
bool RunSteps(const char* function, Steps steps)
{
    bool verified = false;
    try
    {
        verified = steps();
    }
    catch (const std::exception& exception)
    {
        XAR_LOG(LOG_D, "%s - exception is thrown: %s", function, exception.what());
    }
    XAR_LOG(LOG_D, "%s - verify result=%d", function, verified);
    return verified;
}

CMessageParameter ReadSignerInfo(HCRYPTMSG message)
{
    CMessageParameter signer(message, CMSG_SIGNER_INFO_PARAM);
    if (signer.GetStatus() == CMessageParameter::Status::NoSize)
        XAR_LOG(LOG_D, "%s - failed to get dwSize by calling CryptMsgGetParam()", FUNCTION);
    else if (!signer)
        XAR_LOG(LOG_D, "%s - failed to call CryptMsgGetParam()", FUNCTION);
    Require(static_cast<bool>(signer), "failed to get signer cert info");
    return signer;
}

UniqueCertChain BuildTrustedChain(PCCERT_CONTEXT certificate, HCERTSTORE store)
{
    constexpr DWORD OFFLINE = CERT_CHAIN_REVOCATION_CHECK_CACHE_ONLY | CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL;

    CERT_CHAIN_PARA anyUsage{.cbSize = sizeof anyUsage};
    UniqueCertChain chain;
    Require(CertGetCertificateChain(HCCE_LOCAL_MACHINE, certificate, nullptr, store, &anyUsage, OFFLINE, nullptr,
                                    chain.Put()),
            "failed to call CertGetCertificateChain() to create a chain for the cert");

    const CERT_TRUST_STATUS& status = chain.Get()->TrustStatus;
    const bool trusted = (status.dwErrorStatus & ~CERT_TRUST_IS_NOT_TIME_VALID) == 0;
    if (!trusted)
        XAR_LOG(LOG_D, "%s - CERT_TRUST_STATUS::dwErrorStatus=[%08x], CERT_TRUST_STATUS::dwInfoStatus=[%08x]", FUNCTION,
                status.dwErrorStatus, status.dwInfoStatus);
    Require(trusted, "CertGetCertificateChain() indicates invalid sign");
    return chain;
}

void RequirePolicy(const char* policy, PCCERT_CHAIN_CONTEXT chain, void* extraParameters, const char* callFailure,
                   const char* refusal)
{
    CERT_CHAIN_POLICY_PARA parameters{.cbSize = sizeof parameters, .pvExtraPolicyPara = extraParameters};
    CERT_CHAIN_POLICY_STATUS status{.cbSize = sizeof status};
    Require(g_seam.CertVerifyCertificateChainPolicy(policy, chain, &parameters, &status), callFailure);
    if (status.dwError != ERROR_SUCCESS)
        XAR_LOG(LOG_D, "%s - CERT_CHAIN_POLICY_STATUS::dwError=[%08x]", FUNCTION, status.dwError);
    Require(status.dwError == ERROR_SUCCESS, refusal);
}

void RequireAuthenticodePolicies(PCCERT_CHAIN_CONTEXT chain, CMSG_SIGNER_INFO signer)
{
    AUTHENTICODE_EXTRA_CERT_CHAIN_POLICY_PARA code{
        .cbSize = sizeof code, .dwRegPolicySettings = POLICY_SETTINGS, .pSignerInfo = &signer};
    RequirePolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &code,
                  "failed to call CertVerifyCertificateChainPolicy() to verify the chain policy",
                  "CertVerifyCertificateChainPolicy() indicates invalid sign");

    AUTHENTICODE_TS_EXTRA_CERT_CHAIN_POLICY_PARA timeStamp{
        .cbSize = sizeof timeStamp, .dwRegPolicySettings = POLICY_SETTINGS, .fCommercial = TRUE};
    RequirePolicy(CERT_CHAIN_POLICY_AUTHENTICODE_TS, chain, &timeStamp,
                  "failed to call CertVerifyCertificateChainPolicy() to verify the chain policy for timestamp",
                  "CertVerifyCertificateChainPolicy() indicates invalid timestamp sign");
}

// The signer's name, once the signature has proved to be intact, made for this file, and trusted.
std::wstring AuthenticateSigner(const SignedMessage& signature, const CMSG_SIGNER_INFO& signer, const CImageFile& file)
{
    const UniqueCertificate certificate = FindCertificate(signature.store.Get(), signer);
    Require(static_cast<bool>(certificate), "failed to get cert context");
    Require(IsMessageSignedBy(signature.message.Get(), certificate.Get()), "CryptMsgControl() indicates invalid sign");
    Require(IsSignatureOfFile(signature.message.Get(), file), "the signed digest is not that of the file");
    RequireAuthenticodePolicies(BuildTrustedChain(certificate.Get(), signature.store.Get()).Get(), signer);

    const std::wstring name = GetCertificateName(certificate.Get());
    if (name.empty())
        XAR_LOG(LOG_D, "%s - failed to get dwSize by calling CertGetNameString()", FUNCTION);
    else
        XAR_LOGW(LOG_D, L"%S - subject name=[%s]", FUNCTION, name);
    return name;
}

} // namespace

bool CXarDigitalSignatureManagerEx::VerifyDigitalSignatureCertInfoFile(const std::wstring& file, uint32_t flags)
{
    return RunSteps(__func__, [&, function = __func__] {
        const auto signature = QueryEmbeddedSignature(file);
        if (!signature)
            XAR_LOG(LOG_E, "%s - failed to call CryptQueryObject(), err=%d", function, GetLastError());
        Require(signature.has_value(), QUERY_FAILED);
        return VerifyDigitalSignatureCertInfo(*signature, CImageFile(function, file), flags, 0);
    });
}

bool CXarDigitalSignatureManagerEx::VerifyDigitalSignatureCertInfoBlob(const CRYPT_DATA_BLOB& blob,
                                                                       const CImageFile& file, uint32_t flags,
                                                                       int depth)
{
    return RunSteps(__func__, [&] {
        Require(depth <= MAX_NESTING_DEPTH, "the signatures are nested too deeply");
        const auto signature = QueryNestedSignature(blob);
        Require(signature.has_value(), QUERY_FAILED);
        return VerifyDigitalSignatureCertInfo(*signature, file, flags, depth);
    });
}

bool CXarDigitalSignatureManagerEx::VerifyDigitalSignatureCertInfo(const SignedMessage& signature,
                                                                   const CImageFile& file, uint32_t flags, int depth)
{
    return RunSteps(FUNCTION, [&] {
        const CMessageParameter signerInfo = ReadSignerInfo(signature.message.Get());
        const auto& signer = signerInfo.As<CMSG_SIGNER_INFO>();
        const std::wstring name = AuthenticateSigner(signature, signer, file);
        XAR_LOGW(LOG_D, L"%S - signer=%s", FUNCTION, name);

        if (flags == 0)
        {
            XAR_LOG(LOG_D, "%s - find a valid digital signature and no need to check signer", FUNCTION);
            return true;
        }
        if (IsSignerAllowed(FUNCTION, name, flags))
            return true;

        return std::ranges::any_of(GetNestedSignatures(signer), [&](auto values) {
            return std::ranges::any_of(values, [&](const CRYPT_DATA_BLOB& blob) {
                return VerifyDigitalSignatureCertInfoBlob(blob, file, flags, depth + 1);
            });
        });
    });
}
