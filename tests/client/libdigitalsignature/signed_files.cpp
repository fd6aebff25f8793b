#include "tests/client/libdigitalsignature/signed_files.h"

#include "common/mbwc.h"
#include "server/libfileio/wintrust_call.h"

#include <mscat.h>
#include <softpub.h>

#include <filesystem>
#include <fstream>

namespace
{

constexpr char RECORD_FILE[] = "Misc\\DSInvalidLogLastInfo.log";

std::atomic<int> g_openStates;

bool HasUntrustedRoot(HANDLE state)
{
    const auto* signer = WTHelperGetProvSignerFromChain(WTHelperProvDataFromStateData(state), 0, FALSE, 0);
    return signer->pChainContext->TrustStatus.dwErrorStatus & CERT_TRUST_IS_UNTRUSTED_ROOT;
}

LONG WINAPI VerifyAsWindows(HWND window, GUID* action, void* parameters)
{
    auto& data = *static_cast<TrustDataEx*>(parameters);
    if (data.dwStateAction == WTD_STATEACTION_CLOSE)
    {
        g_openStates -= data.hWVTStateData != nullptr;
        return WinVerifyTrust(window, action, &data);
    }

    // A nested signature is judged through the file's twin, which has it as its primary one. Wine does not count
    // the nested ones behind a primary signature that fails.
    static std::wstring twin;
    TrustSignatureSettings* settings = data.cbStruct == sizeof data ? data.signatureSettings : nullptr;
    const bool isEmbedded = settings && data.dwUnionChoice == WTD_CHOICE_FILE;
    if (isEmbedded)
    {
        twin = data.pFile->pcwszFilePath + std::wstring(L".1");
        if (settings->index == 1)
            data.pFile->pcwszFilePath = twin.c_str();
    }
    const LONG status = WinVerifyTrust(window, action, &data);
    if (isEmbedded && status != ERROR_SUCCESS)
        settings->secondaryCount = std::filesystem::exists(twin);
    g_openStates += data.hWVTStateData != nullptr;

    const bool judgesChain = status == ERROR_SUCCESS && !(data.dwProvFlags & WTD_HASH_ONLY_FLAG);
    return judgesChain && HasUntrustedRoot(data.hWVTStateData) ? CERT_E_UNTRUSTEDROOT : status;
}

BOOL WINAPI VerifyPolicyAsWindows(const char* policy, PCCERT_CHAIN_CONTEXT chain, CERT_CHAIN_POLICY_PARA* parameters,
                                  CERT_CHAIN_POLICY_STATUS* status)
{
    return policy == CERT_CHAIN_POLICY_AUTHENTICODE_TS ||
           CertVerifyCertificateChainPolicy(policy, chain, parameters, status);
}

// Wine's catalogs know SHA-1 only.
BOOL WINAPI AcquireContext2(HCATADMIN* context, const GUID* subsystem, const wchar_t* algorithm,
                            const CERT_STRONG_SIGN_PARA* policy, DWORD flags)
{
    if (standin::Enter("AcquireContext2", algorithm, policy ? policy->pszOID : ""))
        return FALSE;
    return CryptCATAdminAcquireContext(context, subsystem, flags);
}

BOOL WINAPI CalcHashFromFileHandle2(HCATADMIN, HANDLE file, DWORD* size, BYTE* hash, DWORD flags)
{
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    return CryptCATAdminCalcHashFromFileHandle(file, size, hash, flags);
}

FARPROC WINAPI FindWindows8Export(HMODULE module, const char* name)
{
    const auto address = [](auto function) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
    };
    if (name == std::string_view("CryptCATAdminAcquireContext2"))
        return address(AcquireContext2);
    if (name == std::string_view("CryptCATAdminCalcHashFromFileHandle2"))
        return address(CalcHashFromFileHandle2);
    return GetProcAddress(module, name);
}

} // namespace

SignedFileTest::SignedFileTest()
{
    SetRawValue("SOFTWARE\\Corvane\\Standins\\PublicKeys", "known", REG_BINARY, SignedFileBytes("known.pub"));
    SetString(REG_CLIENT_KEY, "Application Path", ClientPath());
    std::filesystem::create_directory(ClientPath("Misc"));
}

void SignedFileTest::PretendMultipleSignPlatform()
{
    g_seam.GetProcAddress = FindWindows8Export;
}

void SignedFileTest::InstallCatalog(const std::string& name)
{
    const GUID subsystem = DRIVER_ACTION_VERIFY;
    HCATADMIN administrator = nullptr;
    ASSERT_TRUE(CryptCATAdminAcquireContext(&administrator, &subsystem, 0));
    const HCATINFO catalog =
        CryptCATAdminAddCatalog(administrator, SignedFile(name).data(), MBWC::MBToWCString(name.c_str()).data(), 0);
    EXPECT_TRUE(catalog && CryptCATAdminReleaseCatalogContext(administrator, catalog, 0)) << name;
    CryptCATAdminReleaseContext(administrator, 0);
}

std::wstring SignedFileTest::InvalidSignatureRecord()
{
    const std::string bytes = GetFile(RECORD_FILE);
    return {reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t)};
}

void MendWineTrust()
{
    g_openStates = 0;
    g_seam.WinVerifyTrust = VerifyAsWindows;
    g_seam.CertVerifyCertificateChainPolicy = VerifyPolicyAsWindows;
}

int OpenTrustStates()
{
    return g_openStates;
}

std::wstring SignedFile(const std::string& name)
{
    return std::filesystem::path(SIGNED_FILES + MBWC::MBToWCString(name.c_str())).make_preferred();
}

std::string SignedFileBytes(const std::string& name)
{
    std::ostringstream bytes;
    EXPECT_TRUE(bytes << std::ifstream(SignedFile(name).c_str(), std::ios::binary).rdbuf()) << name;
    return bytes.str();
}

std::wstring PutWideFile(const std::string& name, const std::string& bytes)
{
    PutFile(name, bytes);
    return MBWC::MBToWCString(ClientPath(name).c_str());
}
