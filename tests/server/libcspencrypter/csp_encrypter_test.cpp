#include "common/hex.h"
#include "common/mbwc.h"
#include "common/md5.h"
#include "common/text.h"
#include "server/libcspencrypter/csp_encrypter.h"
#include "tests/support/broken_file.h"
#include "tests/support/client_test.h"

#include <sstream>

namespace
{

// From RFC 3174.
constexpr char SHA1_OF_ABC[] = "a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr char SHA1_OF_A_MILLION_A[] = "34aa973cd4c4daa4f61eeb2bdbad27316534016f";
constexpr char SHA1_OF_NOTHING[] = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

std::wstring Wide(const std::string& text)
{
    return MBWC::MBToWCString(text.c_str());
}

class CspEncrypter : public ClientTest
{
protected:
    static void SetThreshold(const std::string& bytes)
    {
        SetRawValue(REG_MISC_KEY, "Sha1CalculateThreshold", bytes.size() == 4 ? REG_DWORD : REG_QWORD, bytes);
    }

    const CCspEncrypter m_csp{};
    const std::wstring m_in = Wide(ClientPath("in"));
    const std::wstring m_out = Wide(ClientPath("out"));
    std::string m_text = "untouched";
};

} // namespace

TEST_F(CspEncrypter, ThresholdChoosesTheRouteButNotTheDigest)
{
    const struct
    {
        std::string threshold;
        std::string content;
        const char* digest;
        bool isImported;
    } cases[] = {
        {"", std::string(1000000, 'a'), SHA1_OF_A_MILLION_A, true},
        {"", "", SHA1_OF_NOTHING, false},
        {{"\0\0\0\0", 4}, std::string(1000000, 'a'), SHA1_OF_A_MILLION_A, false},
        {{"\3\0\0\0", 4}, "abc", SHA1_OF_ABC, false},
        {{"\4\0\0\0", 4}, "abc", SHA1_OF_ABC, true},
        {{"\0\0\0\0\1\0\0\0", 8}, "abc", SHA1_OF_ABC, true},
    };
    for (const auto& [threshold, content, digest, isImported] : cases)
    {
        SCOPED_TRACE(BytesToHex(AsBytes(threshold)));
        if (!threshold.empty())
            SetThreshold(threshold);
        PutFile("in", content);
        const LogCapture log;
        EXPECT_EQ(m_csp.Sha1CalculateFile(m_in.c_str(), m_text), 0);
        EXPECT_EQ(m_text, digest);
        EXPECT_EQ(log.Has("FileImportContent"), isImported);
    }
}

TEST_F(CspEncrypter, DigestComesInEveryForm)
{
    struct ShortBuffer : ICspBuffer
    {
        void Prepare() override { bytes.resize(5); }
        size_t Size() const override { return bytes.size() - 1; }
        uint8_t* Data() override { return bytes.data(); }
        std::vector<uint8_t> bytes;
    } buffer;
    PutFile("in", "abc");
    EXPECT_EQ(m_csp.Sha1CalculateFile(m_in.c_str(), buffer), 0);
    EXPECT_EQ(BytesToHex(buffer.bytes), "a9993e3600");

    std::wstring wide;
    EXPECT_EQ(m_csp.Sha1CalculateFile(m_in.c_str(), wide), 0);
    EXPECT_EQ(wide, Wide(SHA1_OF_ABC));

    std::istringstream stream(std::string(1000000, 'a'));
    EXPECT_EQ(m_csp.Sha1CalculateStream(stream, wide), 0);
    EXPECT_EQ(wide, Wide(SHA1_OF_A_MILLION_A));
    EXPECT_EQ(m_csp.Sha1CalculateStream(stream, wide), -46501) << "the stream is at its end";

    PutFile("out", std::string(100, 'x'));
    EXPECT_EQ(m_csp.Sha1CalculateFileToFile(m_in.c_str(), m_out.c_str()), 0);
    EXPECT_EQ(BytesToHex(AsBytes(GetFile("out"))), SHA1_OF_ABC);
}

TEST_F(CspEncrypter, ReadThatFailsPartWayGivesNoDigest)
{
    SetThreshold({"\0\0\0\0", 4});
    const BrokenFile broken;
    EXPECT_EQ(m_csp.Sha1CalculateFile(Wide(BrokenFile::PATH).c_str(), m_text), -46501);
    EXPECT_EQ(m_text, "untouched");

    struct BrokenBuffer : std::stringbuf
    {
        using std::stringbuf::stringbuf;
        int_type underflow() override { throw std::ios::failure("broken"); }
    } buffer(std::string(5000, 'a'));
    std::istream stream(&buffer);
    std::wstring wide;
    EXPECT_EQ(m_csp.Sha1CalculateStream(stream, wide), -46501);
}

TEST_F(CspEncrypter, FilesAreRc4UnderThePassPhrase)
{
    // So many letters 'a' through: openssl enc -rc4 -K <16 bytes of the pass phrase's SHA-1> | openssl md5
    const std::pair<size_t, std::string> cases[] = {
        {10000, "78f7a65b5dffa6a29fd77c5f2b991b03"},
        {8176, "99454b7ad2afc91dfba6bf4f2d08034d"},
        {4088, "51b455d1d2db1f952f8e9ced3467f122"},
        {1, "315367fd7b05a9b797a1b08f4d4cdfba"},
    };
    for (const auto& [size, md5OfCipher] : cases)
    {
        const std::string clear(size, 'a');
        PutFile("in", clear);
        ASSERT_EQ(m_csp.EncryptFileToFile(m_in.c_str(), m_out.c_str()), 0);
        EXPECT_EQ(CFileMD5().GetFileMD5(m_text, ClientPath("out")), md5OfCipher);

        EXPECT_EQ(m_csp.DecryptFileToMemory(m_out.c_str(), m_text), 0);
        EXPECT_EQ(m_text, clear);
        EXPECT_EQ(m_csp.DecryptFileToFile(m_out.c_str(), m_out.c_str()), 0);
        EXPECT_EQ(GetFile("out"), clear);
    }
}

TEST_F(CspEncrypter, BadPathsAndEmptyFilesHaveTheirCodes)
{
    EXPECT_EQ(m_csp.Sha1CalculateFile(nullptr, m_text), -46501);
    EXPECT_EQ(m_csp.EncryptFileToFile(nullptr, m_out.c_str()), -46501);
    EXPECT_EQ(m_csp.DecryptFileToFile(m_in.c_str(), nullptr), -46501);
    EXPECT_EQ(m_csp.Sha1CalculateFileToFile(m_in.c_str(), nullptr), -46501);

    EXPECT_EQ(m_csp.Sha1CalculateFile(m_in.c_str(), m_text), -46501);
    EXPECT_EQ(m_csp.DecryptFileToMemory(m_in.c_str(), m_text), -46506);
    EXPECT_EQ(m_text, "untouched");

    PutFile("in", "");
    EXPECT_EQ(m_csp.EncryptFileToFile(m_in.c_str(), m_out.c_str()), -46508);
    EXPECT_FALSE(HasFile("out"));

    PutFile("in", "abc");
    EXPECT_EQ(m_csp.EncryptFileToFile(m_in.c_str(), Wide(ClientPath("no\\folder")).c_str()), -46506);
}
