// The ciphertexts were made by `openssl enc` (-aes-256-cbc; -des-ecb -nopad on bit-reversed bytes) with the
// default build settings and the salt "xyz".
#include "build_settings.h"
#include "common/crypto_handles.h"
#include "common/hex.h"
#include "common/registry.h"
#include "server/libdesencrypt/installation_key.h"
#include "server/libdesencrypt/key_helper.h"
#include "server/libdesencrypt/protected_string.h"
#include "tests/support/client_test.h"

namespace
{

constexpr char INSTALLATION_KEY[] = "SOFTWARE\\Corvane\\Quorvel\\DE";
constexpr char SERVER_KEYS[] = REG_SERVER_INFORMATION_KEY "\\data";

// In place before the library's static initialiser looks for it.
struct InstalledEarlier
{
    InstalledEarlier()
    {
        RegistryKey key;
        key.Create(HKEY_LOCAL_MACHINE, INSTALLATION_KEY);
        key.WriteString("InstallDateTime", "2024030500140709");
    }
} g_installedEarlier __attribute__((init_priority(101)));

const std::string AES_HEX = "5ab22c38fd431b3808dbb0a5beebe4769a0f126f888bead1a5230028e528a9f4";
const std::string TOKEN_8080 = "107997794BA9C613590E1BA583C";
const std::string TOKEN_AND_MORE = "209AB882E0D7012CED4E65DFD5AFF124A3ACFC12D44"; // without salt
const std::string FIRST_SECRET = "c92d4131213b1a44166478898f27461a";
const std::string SECOND_SECRET = "b62a44ec09681c9c2ad6f47c87cc57a8585a326f8af9ee121f5d9cac1ade72d4";

// Through the buffer form, with a guard behind the text.
std::string Decrypted(const std::string& text, int expectedResult = 1)
{
    std::string buffer = text + '\0' + "guard";
    EXPECT_EQ(DecryptString(buffer.data()), expectedResult) << text;
    EXPECT_EQ(buffer.substr(text.size() + 1), "guard");
    return buffer.c_str();
}

void SetServerKeys()
{
    SetString(SERVER_KEYS, "skos", SystemProtected("0123456789abcdefghijklmnopqrstuvABCDEFGHIJKLMNOP"));
    SetString(SERVER_KEYS, "skos_s", SystemProtected("vutsrqponmlkjihgfedcba9876543210PONMLKJIHGFEDCBA and a tail"));
}

} // namespace

using ProtectedString = ClientTest;

TEST_F(ProtectedString, EveryFormDecrypts)
{
    SetServerKeys();
    const std::pair<std::string, std::string> cases[] = {
        {"!CRYPT!" + TOKEN_8080, "8080"},
        {"!CRYPT!8407E7313053B9531EA3EDF47B3247A47A8BC3D1F9979C87820E67BC3A8CA23E1624FC1D270840EEB7DC1F4D26B2205340"
         "63EDF47B3247A47A81BE4252E5326E80CC0836005",
         "012345678901234567890123456789012345678901234567890123456789!"},
        {"!CRYPTEX!" + AES_HEX, "192.0.2.10:8080"},
        {"!CRYPTEX!DD2F8EE267F26734FAE39F56774B90AE", ""},
        {"!CRYPTEX3!WrIsOP1DGzgI27Clvuvk\r\ndpoPEm+Ii+rRpSMAKOUoqfQ=", "192.0.2.10:8080"},
        {"!CRYPTCSTEX!OODvUo6aS4kcnlT0Sv6KJw==", "this machine"},
        {"!CRYPTNG!" + FIRST_SECRET + "04", "first secret"},
        {"!CRYPTNGS!" + SECOND_SECRET + "16", "sixteen exactly."},
        {SystemProtected({"untagged\0rest", 13}, HexToBytes(XARJOV_STRING_ENTROPY)), "untagged"},
    };
    for (const auto& [text, clear] : cases)
        EXPECT_EQ(Decrypted(text), clear) << text;
}

TEST_F(ProtectedString, WindowsXpHasItsOwnNameForTheProvider)
{
    PretendWindows(WINDOWS_XP);
    EXPECT_EQ(Decrypted("!CRYPTEX!" + AES_HEX), "192.0.2.10:8080");
}

TEST_F(ProtectedString, LegacyTokensAreJoinedAndBadOnesPassThrough)
{
    const std::pair<std::string, std::string> cases[] = {
        {"!" + TOKEN_8080 + "!!!" + TOKEN_AND_MORE + "!", "8080 and more"},
        {"xy!z443", "443"},
        {TOKEN_8080 + "!00012345678!plain", "8080plain"},
        {"107997794BA9C613590E1BA583D", "9977"}, // a wrong check gives the token's own first seven characters
        {"xyz!207abc!948abc!1G8abc", "207abc948abc1G8abc"},
        {std::string(40959, 'x'), std::string(511 - 3, 'x')},
    };
    for (const auto& [payload, clear] : cases)
        EXPECT_EQ(Decrypted("!CRYPT!" + payload), clear);
}

TEST_F(ProtectedString, FailedSaltedFormLeavesTheTextUnchanged)
{
    const std::string cases[] = {
        "!CRYPT!",
        "!CRYPT!xy",
        "!CRYPT!" + TOKEN_8080 + "!840AB",
        "!CRYPT!" + std::string(40960, 'x'),
        "!CRYPTEX!",
        "!CRYPTEX!5",
        "!CRYPTEX!" + AES_HEX.substr(0, 40),
        "!CRYPTEX!" + AES_HEX.substr(0, 32),         // no padding at its end
        "!CRYPTEX!3b0dd0c622353d9386b9ad983ce07fc3", // "xy", less than the salt
        "!CRYPTEX3!=",
        "!CRYPTCSTEX!3S+O4mfyZzT6459Wd0uQrg==", // made with the built-in key
    };
    for (const std::string& text : cases)
        EXPECT_EQ(Decrypted(text), text);
}

TEST_F(ProtectedString, FailedServerFormLeavesThePayload)
{
    SetServerKeys();
    for (const char* count : {"00", "17", "-4", " 4", "4x", "03"})
        EXPECT_EQ(Decrypted("!CRYPTNG!" + FIRST_SECRET + count), FIRST_SECRET) << count;
    EXPECT_EQ(Decrypted("!CRYPTNGS!" + FIRST_SECRET + "04"), FIRST_SECRET);
    for (const char* tooShort : {"!CRYPTNG!", "!CRYPTNG!4", "!CRYPTNG!04"})
        EXPECT_EQ(Decrypted(tooShort), "");
}

TEST_F(ProtectedString, WithoutAUsableServerKeyTheTextStays)
{
    const std::string original = "!CRYPTNG!" + FIRST_SECRET + "04";
    const LogCapture log;
    EXPECT_EQ(Decrypted(original), original);
    EXPECT_TRUE(log.Has("KeyHelper::get_perserverkey - Failed to open registry key, Windows error code: 0x2"));

    for (const std::string& stored : {SystemProtected(std::string(47, 'k')), std::string("0102"), std::string()})
    {
        SetString(SERVER_KEYS, "skos", stored);
        std::string text = original;
        EXPECT_FALSE(KeyHelper().SecretDecrypt(text));
        EXPECT_EQ(text, original);
    }
}

TEST_F(ProtectedString, UntaggedFailureEmptiesTheText)
{
    const std::string good = SystemProtected("secret", HexToBytes(XARJOV_STRING_ENTROPY));
    const std::string cases[] = {
        "", "80", "!cryptex!" + AES_HEX, good + "0", good.substr(0, 100), SystemProtected("secret")};
    for (const std::string& text : cases)
        EXPECT_EQ(Decrypted(text, -1), "");
}

TEST_F(ProtectedString, InstallDateTimeIsRecordedOnce)
{
    tm local{.tm_sec = 9, .tm_min = 7, .tm_hour = 14, .tm_mday = 5, .tm_mon = 2, .tm_year = 124, .tm_isdst = -1};
    SetClock(_mktime64(&local));
    const std::string key = InstallationKey().Text();
    EXPECT_EQ(key, "C931653967FAAE311E4BCF5DE2B4A4A76B2624C5");

    RegistryKey stored;
    std::vector<BYTE> bytes;
    stored.Open(HKEY_LOCAL_MACHINE, INSTALLATION_KEY);
    stored.ReadBytes("InstallDateTime", bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "2024030500140709" + std::string(16, '\0'));

    SetClock(1900000000);
    EXPECT_EQ(InstallationKey().Text(), key);

    for (const std::string& unusable : {std::string(), std::string(40, '1')})
    {
        SetString(INSTALLATION_KEY, "InstallDateTime", unusable);
        EXPECT_EQ(InstallationKey().Text(), "");
        EXPECT_EQ(GetString(INSTALLATION_KEY, "InstallDateTime"), unusable);
    }
}
