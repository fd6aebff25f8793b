#include "server/libfileio/signed_message.h"

#include "common/debug_log.h"

#include <wintrust.h>

#include <algorithm>

namespace
{

constexpr std::string_view OID_NESTED_SIGNATURE = "1.3.6.1.4.1.311.2.4.1";

std::optional<SignedMessage> QuerySignature(DWORD objectType, const void* object, DWORD content)
{
    SignedMessage signature;
    if (!CryptQueryObject(objectType, object, content, CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr,
                          signature.store.Put(), signature.message.Put(), nullptr))
        return std::nullopt;
    return signature;
}

std::vector<std::span<const CRYPT_DATA_BLOB>> FindAttributes(const CRYPT_ATTRIBUTES& attributes, std::string_view oid)
{
    std::vector<std::span<const CRYPT_DATA_BLOB>> found;
    for (const CRYPT_ATTRIBUTE& attribute : std::span(attributes.rgAttr, attributes.cAttr))
    {
        if (attribute.pszObjId && attribute.pszObjId == oid)
            found.emplace_back(attribute.rgValue, attribute.cValue);
    }
    return found;
}

ALG_ID FindHashAlgorithm(const char* oid)
{
    constexpr std::pair<std::string_view, ALG_ID> ALGORITHMS[] = {
        {szOID_OIWSEC_sha1, CALG_SHA1},
        {szOID_NIST_sha256, CALG_SHA_256},
        {szOID_NIST_sha384, CALG_SHA_384},
        {szOID_NIST_sha512, CALG_SHA_512},
    };
    for (const auto& [knownOid, algorithm] : ALGORITHMS)
    {
        if (oid && oid == knownOid)
            return algorithm;
    }
    return 0;
}

bool HasDigest(std::span<const ByteSpan> data, const CRYPT_ALGORITHM_IDENTIFIER& algorithm,
               const CRYPT_DATA_BLOB& expected)
{
    constexpr DWORD LONGEST_DIGEST = 64;

    UniqueCryptProvider provider;
    UniqueCryptHash hash;
    const auto add = [&](ByteSpan bytes) { return CryptHashData(hash.Get(), bytes.data(), bytes.size(), 0); };

    BYTE digest[LONGEST_DIGEST];
    DWORD size = sizeof digest;
    return CryptAcquireContextW(provider.Put(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
           CryptCreateHash(provider.Get(), FindHashAlgorithm(algorithm.pszObjId), 0, 0, hash.Put()) &&
           std::ranges::all_of(data, add) && CryptGetHashParam(hash.Get(), HP_HASHVAL, digest, &size, 0) &&
           std::ranges::equal(ByteSpan(digest, size), ByteSpan(expected.pbData, expected.cbData));
}

template <class Record>
UniqueResource<Record*, LocalFree> Decode(const char* type, ByteSpan encoded)
{
    UniqueResource<Record*, LocalFree> record;
    DWORD size = 0;
    CryptDecodeObjectEx(SIGNATURE_ENCODING, type, encoded.data(), encoded.size(), CRYPT_DECODE_ALLOC_FLAG, nullptr,
                        record.Put(), &size);
    return record;
}

// A DER element without its tag and length.
ByteSpan ValueOf(ByteSpan element)
{
    constexpr BYTE LONG_FORM = 0x80;
    constexpr size_t SHORT_HEADER = 2;

    if (element.size() < SHORT_HEADER)
        return {};
    const size_t header = SHORT_HEADER + (element[1] & LONG_FORM ? element[1] - LONG_FORM : 0);
    return element.subspan(std::min(header, element.size()));
}

// The signer signs its attributes only. One of them, the message digest, ties the content to the signature.
bool IsContentSigned(ByteSpan content, const CMSG_SIGNER_INFO& signer)
{
    const auto attributes = FindAttributes(signer.AuthAttrs, szOID_RSA_messageDigest);
    if (attributes.empty() || attributes.front().empty())
        return false;

    const CRYPT_DATA_BLOB& encoded = attributes.front().front();
    const auto digest = Decode<CRYPT_DATA_BLOB>(X509_OCTET_STRING, {encoded.pbData, encoded.cbData});
    const ByteSpan value = ValueOf(content);
    return digest && HasDigest({&value, 1}, signer.HashAlgorithm, *digest.Get());
}

bool DescribesFile(ByteSpan content, const CImageFile& file)
{
    const auto description = Decode<SPC_INDIRECT_DATA_CONTENT>(SPC_INDIRECT_DATA_OBJID, content);
    const auto ranges = file.SignedRanges();
    return description && ranges && HasDigest(*ranges, description.Get()->DigestAlgorithm, description.Get()->Digest);
}

} // namespace

std::optional<SignedMessage> QueryEmbeddedSignature(const std::wstring& path)
{
    return QuerySignature(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED);
}

std::optional<SignedMessage> QueryNestedSignature(const CRYPT_DATA_BLOB& blob)
{
    return QuerySignature(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED);
}

CMessageParameter::CMessageParameter(HCRYPTMSG message, DWORD parameter) : m_status(Read(message, parameter)) {}

CMessageParameter::Status CMessageParameter::Read(HCRYPTMSG message, DWORD parameter)
{
    DWORD size = 0;
    if (!CryptMsgGetParam(message, parameter, 0, nullptr, &size) || size == 0)
        return Status::NoSize;
    try
    {
        m_buffer.resize(size);
    }
    catch (const std::bad_alloc&)
    {
        return Status::NoMemory;
    }
    if (!CryptMsgGetParam(message, parameter, 0, m_buffer.data(), &size))
        return Status::NoData;
    m_buffer.resize(std::min<size_t>(size, m_buffer.size()));
    return Status::Read;
}

UniqueCertificate FindCertificate(HCERTSTORE store, const CERT_INFO& identity)
{
    return UniqueCertificate(
        CertFindCertificateInStore(store, SIGNATURE_ENCODING, 0, CERT_FIND_SUBJECT_CERT, &identity, nullptr));
}

UniqueCertificate FindCertificate(HCERTSTORE store, const CMSG_SIGNER_INFO& signer)
{
    return FindCertificate(store, CERT_INFO{.SerialNumber = signer.SerialNumber, .Issuer = signer.Issuer});
}

std::wstring GetCertificateName(PCCERT_CONTEXT certificate)
{
    std::wstring name(CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0), L'\0');
    if (name.empty())
        return name;
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), name.size());
    name.pop_back();
    return name;
}

bool IsMessageSignedBy(HCRYPTMSG message, PCCERT_CONTEXT certificate)
{
    return CryptMsgControl(message, 0, CMSG_CTRL_VERIFY_SIGNATURE, certificate->pCertInfo);
}

bool IsSignatureOfFile(HCRYPTMSG message, const CImageFile& file)
{
    const CMessageParameter content(message, CMSG_CONTENT_PARAM);
    const CMessageParameter signer(message, CMSG_SIGNER_INFO_PARAM);
    if (content && signer && IsContentSigned(content.Bytes(), signer.As<CMSG_SIGNER_INFO>()) &&
        DescribesFile(content.Bytes(), file))
        return true;

    XAR_LOG(LOG_E, "%s - the signature was not made for this file", __func__);
    SetLastError(TRUST_E_BAD_DIGEST);
    return false;
}

std::vector<std::span<const CRYPT_DATA_BLOB>> GetNestedSignatures(const CMSG_SIGNER_INFO& signer)
{
    return FindAttributes(signer.UnauthAttrs, OID_NESTED_SIGNATURE);
}
