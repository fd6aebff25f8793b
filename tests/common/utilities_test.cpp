#include "common/boundary.h"
#include "common/cmd_protocol.h"
#include "common/data_reg.h"
#include "common/file_system.h"
#include "common/ini_profile_cache.h"
#include "common/registry.h"
#include "tests/support/client_test.h"

#include <thread>

using Utilities = ClientTest;

TEST_F(Utilities, RecordKeepsEmptyFieldsBothWays)
{
    CCmdProtocol record;
    record.AppendString(L"LOG_WRITE").AppendInt(-5).AppendString(nullptr).AppendUnsigned(4000000000);
    EXPECT_EQ(record.GetText(), L"LOG_WRITE\t-5\t\t4000000000");

    CCmdProtocol fields("a,,b,");
    fields.SetSeparator(L",");
    std::vector<std::string> tokens(5, "stale");
    for (std::string& token : tokens)
        fields.GetNextTokenA(token);
    EXPECT_THAT(tokens, ElementsAre("a", "", "b", "", ""));
}

// Wine gives a '?' no way to stand for nothing, so the listing alone cannot show these.
TEST_F(Utilities, MaskJudgesTheLongNameAsThePlatformDoes)
{
    const struct
    {
        const char* name;
        const char* mask;
        bool bMatches;
    } cases[] = {
        {"yxf1240.ptn", "yxf*.ptn", true},
        {"YXF1240.PTN", "yxf*.ptn", true},
        {"yxf.ptn", "yxf*.ptn", true},
        {"yxf1240.ptnsave", "yxf*.ptn", false},
        {"yxf1.ptn.ptn", "yxf*.ptn", true},
        {"xyxf1.ptn", "yxf*.ptn", false},
        {"YxRl0001.dat", "YxRl????.dat", true},
        {"YxRl12.dat", "YxRl????.dat", true},
        {"YxRl00012.dat", "YxRl????.dat", false},
        {"YxRlab.datx", "YxRl????.dat", false},
        {"YxRl1.2.dat", "YxRl????.dat", false},
    };
    for (const auto& [name, mask, bMatches] : cases)
        EXPECT_EQ(MatchesMask(name, mask), bMatches) << name << " " << mask;
}

TEST_F(Utilities, NamedMutexIsGlobalAndSurvivesAnOwnerThatDied)
{
    mlock mutex(L"XarJovTestMutex");
    const UniqueHandle same(OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\XarJovTestMutex"));
    ASSERT_TRUE(same);
    std::thread([&] { mutex.Acquire(); }).join();

    const auto isFree = [&] {
        DWORD result = WAIT_FAILED;
        std::thread([&] { result = WaitForSingleObject(same.Get(), 0); }).join();
        return result == WAIT_OBJECT_0;
    };
    {
        const AutoGuard<mlock> guard(std::make_unique<mlock>(L"XarJovTestMutex"));
        EXPECT_FALSE(isFree());
    }
    EXPECT_TRUE(isFree());
}

TEST_F(Utilities, RegistryReadersStayWithinMalformedValues)
{
    SetRawValue(REG_JOV_KEY, "Unterminated", REG_BINARY, "abcd");
    SetRawValue(REG_JOV_KEY, "HalfACharacter", REG_BINARY, std::string("a\0b", 3));
    SetRawValue(REG_JOV_KEY, "Long", REG_QWORD, "12345678");
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, REG_JOV_KEY), ERROR_SUCCESS);

    std::string text;
    EXPECT_EQ(key.ReadString("Unterminated", text, 4), ERROR_SUCCESS);
    EXPECT_EQ(key.ReadString("Long", text, 4), ERROR_MORE_DATA);
    EXPECT_EQ(text, "abcd");

    std::wstring wide;
    EXPECT_EQ(key.ReadString(L"HalfACharacter", wide), ERROR_SUCCESS);
    EXPECT_THAT(wide, testing::AnyOf(L"a", L"ab"));
    EXPECT_EQ(key.ReadDwordOr("Long", 7), 7u);
}

TEST_F(Utilities, RegistryBatchGoesOnAfterAFailedRecord)
{
    CDataRegSetValue writes;
    EXPECT_TRUE(writes.ApplyRegValues(0));
    writes.AddDwordValue(REG_ROOT_LOCAL_MACHINE, L"\\No\\Such\\Root", L"Lost", 1);
    writes.AddStringValue(REG_ROOT_LOCAL_MACHINE, L"" REG_JOV_KEY, L"Text", L"hi");
    EXPECT_FALSE(writes.ApplyRegValues(0));

    CDataRegQueryValue reads;
    reads.AddValue(REG_ROOT_LOCAL_MACHINE, L"" REG_JOV_KEY, L"Missing", REG_DWORD);
    reads.AddValue(REG_ROOT_LOCAL_MACHINE, L"" REG_JOV_KEY, L"Text", REG_SZ);
    reads.QueryValues(0);
    reads.MoveFirst();
    EXPECT_EQ(reads.result, DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_THAT(reads.data, IsEmpty());
    reads.MoveNext();
    EXPECT_THAT(reads.data, ElementsAre('h', 0, 'i', 0, 0, 0));
    reads.MoveNext();
    EXPECT_TRUE(reads.IsEnd());
}

TEST_F(Utilities, IniCacheKeepsAValueForItsLifetime)
{
    const std::string path = ClientPath("cached.ini");
    CIniProfileCache cache;
    EXPECT_FALSE(cache.InitA(path.c_str(), 0));
    PutFile("cached.ini", "[S]\nNumber=1\nText=abcdef\n");
    ASSERT_TRUE(cache.InitA(path.c_str(), 5));

    SetClock(1000);
    EXPECT_EQ(cache.GetIntA("S", "Number", 0, 0), 1);
    WritePrivateProfileStringA("S", "Number", "2", path.c_str());
    SetClock(1004);
    EXPECT_EQ(cache.GetIntA("S", "Number", 0, 1), 2);
    EXPECT_EQ(cache.GetIntW(L"S", L"Number", 0, 0), 1);
    SetClock(1006);
    EXPECT_EQ(cache.GetIntA("S", "Number", 0, 0), 2);

    char text[8];
    EXPECT_EQ(cache.GetStringA(text, "S", "Text", "", sizeof text, 0), 6u);
    EXPECT_EQ(cache.GetStringA(text, "S", "Text", "", 4, 0), 3u);
    EXPECT_STREQ(text, "abc");
}

TEST_F(Utilities, ForeignRangeIsJudgedByEveryPageOfIt)
{
    constexpr size_t page = 4096;
    auto* const pages = static_cast<char*>(VirtualAlloc(nullptr, 3 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD old = 0;
    VirtualProtect(pages + page, page, PAGE_READONLY, &old);
    VirtualProtect(pages + 2 * page, page, PAGE_NOACCESS, &old);

    EXPECT_TRUE(IsWritableMemory(pages, page));
    EXPECT_FALSE(IsWritableMemory(pages, page + 1));
    EXPECT_TRUE(IsReadableMemory(pages, 2 * page));
    EXPECT_FALSE(IsReadableMemory(pages, 2 * page + 1));
    EXPECT_FALSE(IsReadableMemory(pages, SIZE_MAX));
    EXPECT_FALSE(IsReadableMemory(nullptr, 1));
    VirtualFree(pages, 0, MEM_RELEASE);
}
