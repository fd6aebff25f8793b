// An Authenticode signature as CryptoAPI shows it: a PKCS#7 message and the certificates that came with it.
// Failures leave their reason in the last error.
#pragma once

#include "common/crypto_handles.h"
#include "server/libfileio/image_file.h"

#include <vector>

inline constexpr DWORD SIGNATURE_ENCODING = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

inline void CloseCertificateStore(HCERTSTORE store)
{
    CertCloseStore(store, CERT_CLOSE_STORE_CHECK_FLAG);
}

using UniqueCertStore = UniqueResource<HCERTSTORE, CloseCertificateStore>;
using UniqueCryptMessage = UniqueResource<HCRYPTMSG, CryptMsgClose>;
using UniqueCertificate = UniqueResource<PCCERT_CONTEXT, CertFreeCertificateContext>;
using UniqueCertChain = UniqueResource<PCCERT_CHAIN_CONTEXT, CertFreeCertificateChain>;

struct SignedMessage
{
    UniqueCertStore store;
    UniqueCryptMessage message;
};

std::optional<SignedMessage> QueryEmbeddedSignature(const std::wstring& path);
std::optional<SignedMessage> QueryNestedSignature(const CRYPT_DATA_BLOB& blob);

// One parameter of a message. A record points into its own buffer, so this can be moved but not copied.
class CMessageParameter
{
public:
    enum class Status
    {
        NoSize,
        NoMemory,
        NoData,
        Read,
    };

    CMessageParameter(HCRYPTMSG message, DWORD parameter);
    CMessageParameter(CMessageParameter&&) = default;

    explicit operator bool() const { return m_status == Status::Read; }
    Status GetStatus() const { return m_status; }
    ByteSpan Bytes() const { return m_buffer; }

    template <class Record>
    const Record& As() const
    {
        return *reinterpret_cast<const Record*>(m_buffer.data());
    }

private:
    Status Read(HCRYPTMSG message, DWORD parameter);

    std::vector<BYTE> m_buffer;
    Status m_status;
};

// By issuer and serial number.
UniqueCertificate FindCertificate(HCERTSTORE store, const CERT_INFO& identity);
UniqueCertificate FindCertificate(HCERTSTORE store, const CMSG_SIGNER_INFO& signer);

// The simple display name. Empty on failure.
std::wstring GetCertificateName(PCCERT_CONTEXT certificate);

// Tells that the certificate's owner made the signature, but not for which file: see IsSignatureOfFile.
bool IsMessageSignedBy(HCRYPTMSG message, PCCERT_CONTEXT certificate);

// Whether the digest that the message signs is this file's. A signature can be copied into any file,
// and nested in any other, so it proves nothing without this.
bool IsSignatureOfFile(HCRYPTMSG message, const CImageFile& file);

// The values of each attribute that holds nested signatures. They point into `signer`.
std::vector<std::span<const CRYPT_DATA_BLOB>> GetNestedSignatures(const CMSG_SIGNER_INFO& signer);
