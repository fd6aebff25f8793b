#include "server/libfileio/multiplesigncheck.h"
#include "tests/client/libdigitalsignature/signed_files.h"

#include <imagehlp.h>

using namespace std::string_literals;

namespace
{

bool Passes(const CVerifyFileSignV2& verifier, const std::wstring& path)
{
    WINTRUST_DATA settings{.cbStruct = sizeof settings, .dwUIChoice = WTD_UI_NONE};
    return verifier.VerifyEmbeddedSignatureByCertInfo(path, settings);
}

bool HasIntactSignature(const std::string& bytes)
{
    CVerifyFileSignV2::CertInfo info;
    return CVerifyFileSignV2::VerifySignatureAndGetCertInfo(PutWideFile("sample.dll", bytes), info);
}

} // namespace

using KnownKeys = SignedFileTest;

TEST_F(KnownKeys, PassWhenTheirSignatureWasMadeForThisFile)
{
    const CVerifyFileSignV2 verifier;
    for (const char* file : {"known.dll", "nested-known.dll"})
        EXPECT_TRUE(Passes(verifier, SignedFile(file))) << file;
    for (const char* file : {"unsigned.dll", "impostor.dll", "nested-maker.dll", "modified-known.dll",
                             "transplanted-known.dll", "resigned-known.dll"})
        EXPECT_FALSE(Passes(verifier, SignedFile(file))) << file;
}

TEST_F(KnownKeys, DigestInsideASignatureCannotBeExchanged)
{
    // How a signature's content announces the file's SHA-256 digest.
    const std::string marker = "\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20"s;
    const std::string fitting = SignedFileBytes("foreign.dll");
    std::string forged = SignedFileBytes("modified-known.dll");
    forged.replace(forged.find(marker), marker.size() + 32, fitting, fitting.find(marker), marker.size() + 32);

    EXPECT_TRUE(HasIntactSignature(fitting));
    EXPECT_FALSE(HasIntactSignature(forged));
}

TEST_F(KnownKeys, SignatureMustEndTheFile)
{
    std::string bytes = SignedFileBytes("known.dll");
    EXPECT_FALSE(HasIntactSignature(bytes + "payload!"));

    // Moved in front of the last sections, it leaves the digest as it is and changes what gets loaded.
    DWORD& offset =
        ImageNtHeader(bytes.data())->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].VirtualAddress;
    const DWORD oldOffset = std::exchange(offset, offset - 4096);
    std::rotate(bytes.begin() + offset, bytes.begin() + oldOffset, bytes.end());
    EXPECT_FALSE(HasIntactSignature(bytes));
}

TEST_F(KnownKeys, ComeOnlyFromAnIntactLibraryOfTheMaker)
{
    // Each is offered as the pending update, which hides the good Lorvex.dll.
    const struct
    {
        const char* file;
        bool accepted;
    } cases[] = {
        {"lorvex-untrusted.dll", true},
        {"lorvex-unsigned.dll", false},
        {"lorvex-other.dll", false},
        {"lorvex-modified.dll", false},
    };
    for (const auto& [file, accepted] : cases)
    {
        PutFile("Lorvex.dll.new", SignedFileBytes(file));
        EXPECT_EQ(Passes(CVerifyFileSignV2(), SignedFile("known.dll")), accepted) << file;
    }

    // The maker's, but without the force-integrity flag.
    EXPECT_FALSE(CVerifyFileSignV2::IntegrityCheckForLorvex(SignedFile("maker.dll")));
}

TEST_F(KnownKeys, KeyThatCannotBeFetchedIsSkipped)
{
    DeleteKey("SOFTWARE\\Corvane\\Standins\\PublicKeys");
    for (const char* name : {"first", "second"})
        SetRawValue("SOFTWARE\\Corvane\\Standins\\PublicKeys", name, REG_BINARY, SignedFileBytes("known.pub"));
    standin::FailCall("GetCertificatePublicKey", 0, 1);

    EXPECT_TRUE(Passes(CVerifyFileSignV2(), SignedFile("known.dll")));
    EXPECT_EQ(GetModuleHandleA("Lorvex.dll"), nullptr);
}

TEST_F(KnownKeys, DamagedHeadersAreRefused)
{
    const std::string good = GetFile("Lorvex.dll");
    const size_t headers = reinterpret_cast<const IMAGE_DOS_HEADER*>(good.data())->e_lfanew;
    const size_t signatures =
        headers + offsetof(IMAGE_NT_HEADERS, OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY]);
    const auto with = [&](size_t offset, DWORD value) {
        return std::string(good).replace(offset, sizeof value, reinterpret_cast<const char*>(&value), sizeof value);
    };

    const std::string cases[] = {
        "",
        good.substr(0, headers + sizeof(IMAGE_FILE_HEADER)),
        with(offsetof(IMAGE_DOS_HEADER, e_lfanew), 0xFFFFFF00),
        with(headers + offsetof(IMAGE_NT_HEADERS, OptionalHeader.Magic), IMAGE_ROM_OPTIONAL_HDR_MAGIC),
        with(signatures + offsetof(IMAGE_DATA_DIRECTORY, VirtualAddress), 8),
        with(signatures + offsetof(IMAGE_DATA_DIRECTORY, Size), 0xFFFFFFF8),
    };
    for (const std::string& bytes : cases)
    {
        const std::wstring path = PutWideFile("damaged.dll", bytes);
        EXPECT_FALSE(CImageFile("test", path).SignedRanges()) << &bytes - cases;
    }
}

using InvalidSignatureLog = SignedFileTest;

TEST_F(InvalidSignatureLog, RecordOverwritesOnlyItsOwnLength)
{
    CVerifyFileSignV2::WriteDigitalSignInvalidLog(std::wstring(600, L'x'), 1);
    EXPECT_EQ(InvalidSignatureRecord(), std::wstring(511, L'x') + L'\0');

    CVerifyFileSignV2::WriteDigitalSignInvalidLog(L"a.dll", TRUST_E_NOSIGNATURE);
    EXPECT_EQ(InvalidSignatureRecord(), L"a.dll\t-2146762496\0"s + std::wstring(493, L'x') + L'\0');
}

TEST_F(InvalidSignatureLog, ServerFolderServesOnlyWithoutAClientKey)
{
    std::filesystem::create_directories(ClientPath("server\\TEMP"));
    SetString(REG_SERVER_INFORMATION_KEY, "Local_Path", ClientPath("server"));

    DeleteValue(REG_CLIENT_KEY, "Application Path");
    CVerifyFileSignV2::WriteDigitalSignInvalidLog(L"a", 1);
    EXPECT_FALSE(HasFile("server\\TEMP\\DSInvalidLogLastInfo.log"));

    DeleteKey(REG_CLIENT_KEY);
    CVerifyFileSignV2::WriteDigitalSignInvalidLog(L"a", 1);
    EXPECT_EQ(GetFile("server\\TEMP\\DSInvalidLogLastInfo.log"), "a\0\t\0001\0\0\0"s);
}
