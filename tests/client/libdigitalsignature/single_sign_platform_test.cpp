// The platform is recognised once in a process, so each of the two has its own test program.
#include "client/libdigitalsignature/issuer_check.h"
#include "client/libdigitalsignature/signature_manager.h"
#include "tests/client/libdigitalsignature/signed_files.h"

using Manager = CXarDigitalSignatureManagerEx;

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
