// The platform is recognised once in a process, so each of the two has its own test program.
#include "client/libdigitalsignature/issuer_check.h"
#include "client/libdigitalsignature/signature_manager.h"
#include "tests/client/libdigitalsignature/signed_files.h"

#include <imagehlp.h>

#include <span>

using Manager = CXarDigitalSignatureManagerEx;

namespace
{

// Just enough DER for one edit: single-byte tags, definite lengths.
struct DerElement
{
    size_t headerSize;
    size_t contentSize;
};

DerElement ReadElement(std::string_view der)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(der.at(i)); };
    if (byte(1) < 0x80)
        return {2, byte(1)};
    const size_t lengthBytes = byte(1) & 0x7F;
    size_t length = 0;
    for (size_t i = 0; i < lengthBytes; ++i)
        length = length << 8 | byte(2 + i);
    return {2 + lengthBytes, length};
}

std::string EncodeElement(char tag, const std::string& content)
{
    std::string length;
    for (size_t size = content.size(); size > 0; size >>= 8)
        length.insert(length.begin(), static_cast<char>(size & 0xFF));
    if (content.size() >= 0x80)
        length.insert(length.begin(), static_cast<char>(0x80 | length.size()));
    else
        length = std::string(1, static_cast<char>(content.size()));
    return tag + length + content;
}

// Appends `addition` to the content of the element that `path` leads to, child by child; -1 is the last child.
std::string AppendWithin(std::string_view element, std::span<const int> path, const std::string& addition)
{
    const DerElement outer = ReadElement(element);
    std::string content(element.substr(outer.headerSize, outer.contentSize));
    if (path.empty())
        return EncodeElement(element[0], content + addition);

    std::vector<std::pair<size_t, size_t>> children;
    for (size_t offset = 0; offset < content.size();)
    {
        const DerElement child = ReadElement(std::string_view(content).substr(offset));
        children.emplace_back(offset, child.headerSize + child.contentSize);
        offset += children.back().second;
    }
    const auto [offset, size] = children.at(path[0] < 0 ? children.size() - 1 : path[0]);
    content.replace(offset, size,
                    AppendWithin(std::string_view(content).substr(offset, size), path.subspan(1), addition));
    return EncodeElement(element[0], content);
}

std::string EmbeddedSignature(const std::string& file)
{
    const UniqueHandle handle(
        CreateFileW(SignedFile(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD size = 0;
    ImageGetCertificateData(handle.Get(), 0, nullptr, &size);
    std::vector<char> certificate(size);
    auto* const header = reinterpret_cast<WIN_CERTIFICATE*>(certificate.data());
    EXPECT_TRUE(ImageGetCertificateData(handle.Get(), 0, header, &size)) << file;
    const std::string_view signature(reinterpret_cast<const char*>(header->bCertificate),
                                     size - offsetof(WIN_CERTIFICATE, bCertificate));
    const DerElement element = ReadElement(signature);
    return std::string(signature.substr(0, element.headerSize + element.contentSize));
}

// A copy of other.dll whose signature holds another of the same signer in its unauthenticated attributes, and so
// on, `depth` times, and then the maker's signature of the same file.
std::wstring PutDeeplyNestedFile(int depth)
{
    constexpr char NESTED_SIGNATURE_OID[] = "\x06\x0A\x2B\x06\x01\x04\x01\x82\x37\x02\x04\x01";
    constexpr int SIGNER_INFO[] = {1, 0, -1, 0}; // ContentInfo, [0], SignedData, SignerInfos, SignerInfo

    std::string signature = EmbeddedSignature("maker.dll");
    const std::string other = EmbeddedSignature("other.dll");
    for (int level = 0; level < depth; ++level)
    {
        const std::string attribute = EncodeElement(
            0x30, std::string(NESTED_SIGNATURE_OID, sizeof NESTED_SIGNATURE_OID - 1) + EncodeElement(0x31, signature));
        signature = AppendWithin(other, SIGNER_INFO, EncodeElement(char(0xA1), attribute));
    }

    const std::wstring path = PutWideFile("nested-" + std::to_string(depth) + ".dll", SignedFileBytes("other.dll"));
    const UniqueHandle handle(
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    std::vector<char> certificate(offsetof(WIN_CERTIFICATE, bCertificate) + (signature.size() + 7) / 8 * 8);
    auto* const header = reinterpret_cast<WIN_CERTIFICATE*>(certificate.data());
    *header = {static_cast<DWORD>(certificate.size()), WIN_CERT_REVISION_2_0, WIN_CERT_TYPE_PKCS_SIGNED_DATA};
    std::ranges::copy(signature, reinterpret_cast<char*>(header->bCertificate));
    DWORD index = 0;
    EXPECT_TRUE(ImageRemoveCertificate(handle.Get(), 0) && ImageAddCertificate(handle.Get(), header, &index));
    return path;
}

} // namespace

class SingleSignPlatform : public SignedFileTest
{
protected:
    SingleSignPlatform()
    {
        MendWineTrust();
        g_seam.GetProcAddress = [](HMODULE, const char*) WINAPI -> FARPROC { return nullptr; };
    }

    ~SingleSignPlatform() override { EXPECT_EQ(OpenTrustStates(), 0); }
};

TEST_F(SingleSignPlatform, VerdictOfEachKindOfFile)
{
    const struct
    {
        const char* file;
        uint32_t flags;
        LONG error;
    } cases[] = {
        {"maker.dll", SIGNER_MAKER, 0},
        {"maker.dll", SIGNER_WINDOWS, ERROR_FAILED_ISSUER_CHECK},
        {"other.dll", SIGNER_MAKER | SIGNER_WINDOWS, ERROR_FAILED_ISSUER_CHECK},
        {"other.dll", 0, 0},
        {"other.dll", SIGNATURE_TRY_CATALOG, 0},
        {"unsigned.dll", 0, TRUST_E_NOSIGNATURE},
        {"nested-maker.dll", SIGNER_MAKER, 0},
        {"known.dll", SIGNER_MAKER, 0},
        {"impostor.dll", SIGNER_MAKER, CERT_E_UNTRUSTEDROOT},
        {"modified-maker.dll", SIGNER_MAKER, TRUST_E_BAD_DIGEST},
        {"modified-known.dll", SIGNER_MAKER, TRUST_E_BAD_DIGEST},
        {"transplanted-maker.dll", SIGNER_MAKER, ERROR_FAILED_ISSUER_CHECK},

        // Its primary signature is valid, so known keys are not consulted.
        {"nested-known.dll", SIGNER_MAKER, ERROR_FAILED_ISSUER_CHECK},
    };
    for (const auto& [file, flags, error] : cases)
    {
        const SignatureResult result = Manager::VerifyDigitalSignature(SignedFile(file), flags, false);
        EXPECT_EQ(static_cast<LONG>(result.error), error) << file << ", " << flags;
        EXPECT_EQ(result.verified, error == 0) << file << ", " << flags;
    }
}

TEST_F(SingleSignPlatform, OnlyARefusedFileIsRecorded)
{
    Manager::VerifyDigitalSignature(SignedFile("maker.dll"), SIGNER_MAKER, false);
    EXPECT_THAT(InvalidSignatureRecord(), IsEmpty());

    Manager::VerifyDigitalSignature(SignedFile("maker.dll"), SIGNER_WINDOWS, false);
    EXPECT_EQ(InvalidSignatureRecord(), SignedFile("maker.dll") + L"\t536876103" + L'\0');
}

TEST_F(SingleSignPlatform, CertificateRouteNeedsATrustedChainAndThisFilesDigest)
{
    const struct
    {
        const char* file;
        bool passes;
        const char* logged;
    } cases[] = {
        {"maker.dll", true, "signer is correct"},
        {"maker-sha1.dll", true, "signer is correct"},
        {"nested-maker.dll", true, "VerifyDigitalSignatureCertInfoBlob - verify result=1"},
        {"other.dll", false, "signer is incorrect"},
        {"unsigned.dll", false, "failed to call CryptQueryObject() to query digital signature"},
        {"impostor.dll", false, "CertGetCertificateChain() indicates invalid sign"},
        {"modified-maker.dll", false, "the signed digest is not that of the file"},
        {"transplanted-maker.dll", false, "the signed digest is not that of the file"},
    };
    for (const auto& [file, passes, logged] : cases)
    {
        const LogCapture log;
        EXPECT_EQ(Manager::VerifyDigitalSignatureCertInfoFile(SignedFile(file), SIGNER_MAKER), passes) << file;
        EXPECT_TRUE(log.Has(logged)) << file;
    }
}

TEST_F(SingleSignPlatform, CertificateRouteLooksEightSignaturesDeepAndNoFurther)
{
    for (const int depth : {1, 8, 9})
    {
        const LogCapture log;
        EXPECT_EQ(Manager::VerifyDigitalSignatureCertInfoFile(PutDeeplyNestedFile(depth), SIGNER_MAKER), depth <= 8)
            << depth;
        EXPECT_EQ(log.Has("the signatures are nested too deeply"), depth > 8) << depth;
    }
}

TEST_F(SingleSignPlatform, ChainPoliciesDecideOnAnExpiredCertificate)
{
    static const char* refusingPolicy;
    g_seam.CertVerifyCertificateChainPolicy =
        [](const char* policy, PCCERT_CHAIN_CONTEXT chain, CERT_CHAIN_POLICY_PARA*, CERT_CHAIN_POLICY_STATUS* status)
            WINAPI -> BOOL {
        EXPECT_EQ(chain->TrustStatus.dwErrorStatus, DWORD{CERT_TRUST_IS_NOT_TIME_VALID});
        status->dwError = policy == refusingPolicy ? TRUST_E_FAIL : 0;
        return TRUE;
    };
    for (const char* policy : {CERT_CHAIN_POLICY_AUTHENTICODE, CERT_CHAIN_POLICY_AUTHENTICODE_TS, LPCSTR{}})
    {
        refusingPolicy = policy;
        EXPECT_EQ(Manager::VerifyDigitalSignatureCertInfoFile(SignedFile("expired.dll"), SIGNER_MAKER), !policy);
    }
}

TEST_F(SingleSignPlatform, CatalogCountsWhenAskedForAndSignedByWindows)
{
    InstallCatalog("windows.cat");
    InstallCatalog("maker.cat");
    const std::wstring listed = SignedFile("listed-by-windows.txt");

    EXPECT_TRUE(Manager::VerifyDigitalSignature(listed, SIGNER_WINDOWS | SIGNATURE_TRY_CATALOG, false).verified);
    EXPECT_FALSE(Manager::VerifyDigitalSignature(listed, SIGNER_WINDOWS, false).verified);
    EXPECT_EQ(Manager::VerifyByMSCatalogSingleSign(SignedFile("listed-by-maker.txt")), ERROR_FAILED_ISSUER_CHECK);
    EXPECT_NE(Manager::VerifyByMSCatalogSingleSign(SignedFile("unsigned.dll")), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(Manager::VerifyByMSCatalogSingleSign(SignedFile("missing.dll")), DWORD{ERROR_FILE_NOT_FOUND});
}
