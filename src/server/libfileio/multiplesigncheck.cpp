#include "server/libfileio/multiplesigncheck.h"

#include "common/debug_log.h"

#include <algorithm>

namespace
{

CVerifyFileSignV2::PublicKey GetPublicKey(PCCERT_CONTEXT certificate)
{
    const CRYPT_BIT_BLOB& key = certificate->pCertInfo->SubjectPublicKeyInfo.PublicKey;
    return {key.pbData, key.pbData + key.cbData};
}

} // namespace

CVerifyFileSignV2& CVerifyFileSignV2::GetInstance()
{
    static CVerifyFileSignV2 instance;
    return instance;
}

CVerifyFileSignV2::CVerifyFileSignV2()
{
    if (!m_winTrust.SupportsMultipleSign())
        XAR_LOG(LOG_D, "%s - Do not support multiple sign.", __func__);
    LoadLorvexAndUpdatePublicKeyList(nullptr);
}

bool CVerifyFileSignV2::VerifyEmbeddedSignatureByCertInfo(const std::wstring& path, WINTRUST_DATA& trustData) const
{
    trustData.dwProvFlags = WTD_HASH_ONLY_FLAG;
    const LONG status = m_winTrust.SupportsMultipleSign() ? VerifyEmbeddedSignatureV2(path, trustData, false)
                                                          : VerifyEmbeddedSignatureV1(path, trustData);
    if (status != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_E, "%s - The file hash doesn't match the file signature, error code: %x", __func__, status);
        return false;
    }

    CertInfo info;
    return VerifySignatureAndGetCertInfo(path, info) && HasKnownKey(info);
}

bool CVerifyFileSignV2::HasKnownKey(const CertInfo& info) const
{
    constexpr const char* FUNCTION = "VerifyEmbeddedSignatureByCertInfo";

    const CAutoCriticalSectionLocker lock(m_keyLock);
    const auto isKnown = [&](const PublicKey& key) { return m_knownKeys.contains(key); };
    if (isKnown(info.primaryKey))
    {
        XAR_LOG(LOG_D, "%s - Primary signature verified: %d", FUNCTION, 1);
        return true;
    }

    const bool found = std::ranges::any_of(info.secondaryKeys, isKnown);
    XAR_LOG(LOG_D, "%s - Secondary signature verified: %d", FUNCTION, found);
    return found;
}

LONG CVerifyFileSignV2::VerifyEmbeddedSignatureV1(const std::wstring& path, WINTRUST_DATA trustData)
{
    trustData.dwStateAction = WTD_STATEACTION_IGNORE;
    CTrustCall call(trustData, {.file = path.c_str()});

    const LONG status = call.Verify();
    XAR_LOG(LOG_D, "%s - WinVerifyTrust result=(0x%x)", __func__, status);
    const LONG closeStatus = call.Close();
    XAR_LOG(LOG_D, "%s - WinVerifyTrust close state action result=(0x%x)", __func__, closeStatus);
    return status;
}

LONG CVerifyFileSignV2::VerifyEmbeddedSignatureV2(const std::wstring& path, WINTRUST_DATA trustData, bool bStrong)
{
    trustData.dwStateAction = WTD_STATEACTION_VERIFY;
    CTrustCall call(trustData, {.file = path.c_str()});
    call.EnableMultipleSign(bStrong);

    const auto close = [&, function = __func__] {
        const LONG closeStatus = call.Close();
        if (closeStatus != ERROR_SUCCESS)
            XAR_LOG(LOG_D, "%s - close WinVerifyTrust failed... ret=(0x%x)", function, closeStatus);
        return closeStatus;
    };

    LONG status = call.Verify();
    XAR_LOG(LOG_D, "%s - WinVerifyTrust result=(0x%x), secondary sigs=(%d)", __func__, status, call.SecondaryCount());
    for (DWORD index = 1; status != ERROR_SUCCESS && index <= call.SecondaryCount(); ++index)
    {
        if (const LONG closeStatus = close())
            return closeStatus;
        status = call.Verify(index);
        XAR_LOG(LOG_D, "%s - Verify secondary signature at index %d... ret=(0x%x)", __func__, index, status);
    }
    close();
    return status;
}

bool CVerifyFileSignV2::VerifySignatureAndGetCertInfo(const std::wstring& path, CertInfo& info)
{
    bool verified = false;
    const ScopeExit trace([&, function = __func__] { XAR_LOG(LOG_D, "%s - << %d", function, verified); });

    const auto signature = QueryEmbeddedSignature(path);
    if (!signature)
    {
        XAR_LOG(LOG_D, "%s - Failed to call CryptQueryObject, Windows error code: %x", __func__, GetLastError());
        return false;
    }
    const HCRYPTMSG message = signature->message.Get();
    const CMessageParameter signer = GetInfoFromMsg(message, CMSG_SIGNER_INFO_PARAM);
    if (!signer)
        return false;

    const UniqueCertificate certificate = FindCertificate(signature->store.Get(), signer.As<CMSG_SIGNER_INFO>());
    if (!certificate)
    {
        XAR_LOG(LOG_D, "%s - Failed to find certificate from store, Windows error code: %x", __func__, GetLastError());
        return false;
    }
    const CImageFile file(__func__, path);
    if (!IsMessageSignedBy(message, certificate.Get()) || !IsSignatureOfFile(message, file))
    {
        XAR_LOG(LOG_D, "%s - Failed to verify the primary signature, Windows error code: %x", __func__, GetLastError());
        return false;
    }

    verified = true;
    info = {.primaryKey = GetPublicKey(certificate.Get()), .signerName = GetCertificateName(certificate.Get())};
    for (const auto values : GetNestedSignatures(signer.As<CMSG_SIGNER_INFO>()))
    {
        verified &= std::ranges::all_of(values, [&](const CRYPT_DATA_BLOB& blob) {
            return VerifySecondarySignatureAndGetCertInfo(blob, file, info.secondaryKeys);
        });
    }
    return verified;
}

bool CVerifyFileSignV2::VerifySecondarySignatureAndGetCertInfo(const CRYPT_DATA_BLOB& blob, const CImageFile& file,
                                                               std::vector<PublicKey>& keys)
{
    const auto signature = QueryNestedSignature(blob);
    if (!signature)
        return false;
    const HCRYPTMSG message = signature->message.Get();
    const CMessageParameter identity = GetInfoFromMsg(message, CMSG_SIGNER_CERT_INFO_PARAM);
    if (!identity)
        return false;

    const UniqueCertificate certificate = FindCertificate(signature->store.Get(), identity.As<CERT_INFO>());
    if (!certificate || !IsMessageSignedBy(message, certificate.Get()) || !IsSignatureOfFile(message, file))
    {
        XAR_LOG(LOG_D, "%s - Failed to verify the secondary signature, Windows error code: %x", __func__,
                GetLastError());
        return false;
    }
    keys.push_back(GetPublicKey(certificate.Get()));
    return true;
}

CMessageParameter CVerifyFileSignV2::GetInfoFromMsg(HCRYPTMSG message, DWORD parameter)
{
    using enum CMessageParameter::Status;

    CMessageParameter info(message, parameter);
    if (info.GetStatus() == NoSize)
        XAR_LOG(LOG_D, "%s - Failed to get required buffer size, Windows error code: %x", __func__, GetLastError());
    else if (info.GetStatus() == NoMemory)
        XAR_LOG(LOG_D, "%s - Failed to allocate buffer", __func__);
    else if (info.GetStatus() == NoData)
        XAR_LOG(LOG_D, "%s - Failed to retrieve required info, Windows error code: %x", __func__, GetLastError());
    XAR_LOG(LOG_D, "%s - << %d", __func__, static_cast<bool>(info));
    return info;
}
