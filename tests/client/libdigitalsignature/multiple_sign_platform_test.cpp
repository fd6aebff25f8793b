// The platform is recognised once in a process, so each of the two has its own test program.
#include "client/libdigitalsignature/issuer_check.h"
#include "client/libdigitalsignature/signature_manager.h"
#include "tests/client/libdigitalsignature/signed_files.h"

using Manager = CXarDigitalSignatureManagerEx;

class MultipleSignPlatform : public SignedFileTest
{
protected:
    MultipleSignPlatform()
    {
        MendWineTrust();
        PretendMultipleSignPlatform();
    }

    ~MultipleSignPlatform() override { EXPECT_EQ(OpenTrustStates(), 0); }
};

TEST_F(MultipleSignPlatform, AnySignatureOfTheMakerThatFitsTheFilePasses)
{
    const std::pair<const char*, LONG> cases[] = {
        {"maker.dll", 0},
        {"nested-maker.dll", 0},
        {"known.dll", 0},
        {"nested-known.dll", 0},
        {"other.dll", ERROR_FAILED_ISSUER_CHECK},
        {"impostor.dll", CERT_E_UNTRUSTEDROOT},
        {"modified-maker.dll", TRUST_E_BAD_DIGEST},
        {"transplanted-maker.dll", TRUST_E_BAD_DIGEST},
        {"transplanted-known.dll", TRUST_E_BAD_DIGEST},
        {"resigned-known.dll", ERROR_FAILED_ISSUER_CHECK},
    };
    for (const auto& [file, error] : cases)
    {
        const SignatureResult result = Manager::VerifyDigitalSignature(SignedFile(file), SIGNER_MAKER, false);
        EXPECT_EQ(static_cast<LONG>(result.error), error) << file;
        EXPECT_EQ(result.verified, error == 0) << file;
    }
}

TEST_F(MultipleSignPlatform, TrustCallStaysOfflineAndCarriesTheStrongPolicy)
{
    g_seam.WinVerifyTrust = [](HWND window, GUID* action, void* parameters) WINAPI {
        const auto& data = *static_cast<TrustDataEx*>(parameters);
        const CERT_STRONG_SIGN_PARA* policy = data.signatureSettings->cryptoPolicy;
        standin::Enter("Trust", data.dwStateAction, data.dwUIChoice, data.dwProvFlags, data.signatureSettings->flags,
                       policy ? policy->pszOID : "none");
        return WinVerifyTrust(window, action, parameters);
    };
    Manager::VerifyDigitalSignature(SignedFile("maker.dll"), SIGNER_MAKER, false);
    Manager::VerifyDigitalSignature(SignedFile("maker.dll"), SIGNER_MAKER, true);
    EXPECT_THAT(standin::Calls("Trust(1"),
                ElementsAre("Trust(1, 2, 4368, 3, none)", "Trust(1, 2, 4368, 3, 1.3.6.1.4.1.311.72.1.1)"));
}

TEST_F(MultipleSignPlatform, CatalogIsSearchedWithEachAlgorithmUntilOnePasses)
{
    InstallCatalog("windows.cat");
    const std::wstring listed = SignedFile("listed-by-windows.txt");

    EXPECT_TRUE(Manager::VerifyDigitalSignature(listed, SIGNATURE_TRY_CATALOG, true).verified);
    EXPECT_THAT(standin::Calls("Acquire"), ElementsAre("AcquireContext2(SHA1, 1.3.6.1.4.1.311.72.1.1)"));

    standin::ForgetCalls();
    standin::FailCall("AcquireContext2", FALSE, 1);
    EXPECT_EQ(Manager::VerifyByMSCatalogMutipleSign(listed, false), DWORD{ERROR_SUCCESS});
    EXPECT_THAT(standin::Calls("Acquire"), ElementsAre("AcquireContext2(SHA1, )", "AcquireContext2(SHA256, )"));
}

TEST_F(MultipleSignPlatform, FileInNoCatalogKeepsTheErrorOfItsEmbeddedSignature)
{
    const std::wstring file = SignedFile("other.dll");
    EXPECT_EQ(static_cast<LONG>(Manager::VerifyByMSCatalogMutipleSign(file, false)), TRUST_E_NOSIGNATURE);
    EXPECT_EQ(Manager::VerifyDigitalSignature(file, SIGNER_MAKER | SIGNATURE_TRY_CATALOG, false).error,
              ERROR_FAILED_ISSUER_CHECK);

    // A catalog call that fails without a reason must not read as the 0 of success.
    InstallCatalog("windows.cat");
    standin::OnCall("AcquireContext2", [] { SetLastError(ERROR_SUCCESS); });
    standin::FailCall("AcquireContext2", FALSE);
    const std::wstring listed = SignedFile("listed-by-windows.txt");
    EXPECT_EQ(static_cast<LONG>(Manager::VerifyByMSCatalogMutipleSign(listed, false)), TRUST_E_NOSIGNATURE);
    const SignatureResult result = Manager::VerifyDigitalSignature(listed, SIGNATURE_TRY_CATALOG, false);
    EXPECT_FALSE(result.verified);
    EXPECT_EQ(static_cast<LONG>(result.error), TRUST_E_SUBJECT_FORM_UNKNOWN); // a text file carries no signature
}
