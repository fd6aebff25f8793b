// Expected values are those of RFC 1321 and RFC 4648, or of the openssl command.
#include "common/base64.h"
#include "common/hex.h"
#include "common/mbwc.h"
#include "common/md5.h"
#include "common/text.h"
#include "tests/support/broken_file.h"
#include "tests/support/client_test.h"

namespace
{

std::string Decoded(Base64Coder& coder, const std::string& text)
{
    coder.Decode(text.c_str());
    return {coder.DecodedBytes().begin(), coder.DecodedBytes().end()};
}

} // namespace

TEST(TextConversion, NeedsRoomForTheTerminatorAndAValidCodePage)
{
    wchar_t wide[6] = L"stale";
    EXPECT_EQ(MBWC::MBToWC("hello", wide, 5), 0);
    EXPECT_STREQ(wide, L"stale");
    EXPECT_EQ(MBWC::MBToWC("hello", wide, 6), 6);
    EXPECT_EQ(MBWC::WCToMBString(L"\u20ac", nullptr, CP_UTF8), "\xE2\x82\xAC");

    DWORD error = 0;
    EXPECT_EQ(MBWC::MBToWCString("hello", &error, 12345), L"");
    EXPECT_EQ(error, DWORD{ERROR_INVALID_PARAMETER});
}

TEST(Hex, ReadsEitherCaseAndTakesOtherCharactersForZero)
{
    EXPECT_THAT(HexToBytes("00fFa9g1-\xE9"
                           "7"),
                ElementsAre(0x00, 0xFF, 0xA9, 0x01, 0x00));
    EXPECT_EQ(BytesToHex(HexToBytes("0AF0")), "0af0");
}

TEST(Base64, CodesTheStandardVectorsBothWays)
{
    const std::pair<std::string, std::string> cases[] = {
        {"foobar", "Zm9vYmFy"},
        {"fooba", "Zm9vYmE="},
        {"foob", "Zm9vYg=="},
        {"foo", "Zm9v"},
        {"fo", "Zm8="},
        {"f", "Zg=="},
        {"", ""},
        {{"\xFB\xFF\0", 3}, "+/8A"},
    };
    Base64Coder coder;
    for (const auto& [bytes, text] : cases)
    {
        coder.Encode(bytes);
        EXPECT_EQ(coder.EncodedText(), text);
        EXPECT_EQ(Decoded(coder, text), bytes);
    }
}

TEST(Base64, DecodingRefusesNothing)
{
    const std::pair<std::string, std::string> cases[] = {
        {" Zm\r\n9\tv\a", "foo"},
        {"Zg", "f"},
        {"Zg=", "f"},
        {"Zm8", "fo"},
        {"Zm9vZ", "foo"},
        {"\xDAg\xBD=", "f"},      // the eighth bit is ignored
        {"****", "\xFB\xEF\xBE"}, // as "++++"
        {"==//", "\xFF\xFF\xFF"}, // as "////"
        {"=", ""},
        {"Zm9v===", "foo"},
    };
    Base64Coder coder;
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(Decoded(coder, text), bytes) << text;
}

TEST(Base64, BufferGrowsInPages)
{
    Base64Coder coder;
    coder.Decode(std::string(4095, 'A'));
    EXPECT_EQ(coder.ByteCapacity(), 4096u);
    coder.Decode(std::string(8192, 'A'));
    EXPECT_EQ(coder.ByteCapacity(), 12288u);
    EXPECT_EQ(coder.DecodedBytes().size(), 6144u);
}

using Md5 = ClientTest;

TEST_F(Md5, OneObjectDigestsFileAfterFile)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(512, 'a'), "56907396339ca2b099bd12245f936ddc"},
        {std::string(513, 'a'), "6649c3e827e44f7bf539768bddf76435"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    CFileMD5 md5;
    std::string digest;
    for (const auto& [content, expected] : cases)
    {
        PutFile("data", content);
        EXPECT_EQ(md5.GetFileMD5(digest, ClientPath("data")), expected) << content.size();
    }
}

TEST_F(Md5, FailureGivesNoDigestAndDoesNotSpoilTheNext)
{
    PutFile("data", "abc");
    CFileMD5 md5;
    std::string digest;
    const BrokenFile broken;
    for (const std::string& unreadable : {std::string(BrokenFile::PATH), ClientPath("missing")})
    {
        EXPECT_EQ(md5.GetFileMD5(digest, unreadable), "");
        EXPECT_EQ(md5.GetFileMD5(digest, ClientPath("data")), "900150983cd24fb0d6963f7d28e17f72");
    }
}

TEST_F(Md5, SmallOutputIsRefusedAndTheDigestGoesOn)
{
    CMessageDigest5 md5;
    uint8_t bytes[15];
    char text[33];
    md5.Update(AsBytes("message "));
    EXPECT_FALSE(md5.Final(bytes));
    EXPECT_FALSE(md5.FinalText(std::span(text, 32)));
    md5.Update(AsBytes("digest"));
    ASSERT_TRUE(md5.FinalText(text));
    EXPECT_STREQ(text, "f96b697d7cb7938d525a2f31aaf161d0");
}

// Too slow for every run: set GTEST_ALSO_RUN_DISABLED_TESTS=1.
TEST_F(Md5, DISABLED_FileOver4GiBIsHashedWhole)
{
    UniqueHandle file(CreateFileA(ClientPath("huge").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    OVERLAPPED at4GiB{};
    at4GiB.OffsetHigh = 1;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), "", 1, &written, &at4GiB));
    file.Reset();

    std::string digest;
    EXPECT_EQ(CFileMD5().GetFileMD5(digest, ClientPath("huge")), "f18c798ff5d450dfe4d3acdc12b621ff");
}
