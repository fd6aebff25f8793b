#include "client/libstdmisutils/smu_cyxnotifydll.h"
#include "client/libstdmisutils/smu_issuercheckedload.h"
#include "tests/client/libdigitalsignature/signed_files.h"

#include <wintrust.h>

namespace
{

// The last error of a load that is to fail.
DWORD RefusalOf(const char* issuer, const char* file)
{
    EXPECT_FALSE(UniqueModule(LoadLibraryWithIssuerCheckA(issuer, file)));
    return GetLastError();
}

std::string PathOf(const UniqueModule& module)
{
    char path[MAX_PATH] = "";
    if (module)
        GetModuleFileNameA(module.Get(), path, MAX_PATH);
    return path;
}

size_t HeapBytesInUse()
{
    size_t bytes = 0;
    HeapLock(GetProcessHeap());
    for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(GetProcessHeap(), &entry);)
        bytes += entry.wFlags & PROCESS_HEAP_ENTRY_BUSY ? entry.cbData : 0;
    HeapUnlock(GetProcessHeap());
    return bytes;
}

} // namespace

using IssuerCheck = SignedFileTest;

TEST_F(IssuerCheck, EachLoaderLoadsTheMakersLibraryWhateverTheIssuerText)
{
    const std::wstring widePath = PutWideFile("good.dll", SignedFileBytes("maker.dll"));
    const std::string path = ClientPath("good.dll");

    EXPECT_EQ(PathOf(UniqueModule(LoadLibraryWithIssuerCheckA(MAKER_NAME, path.c_str()))), path);
    EXPECT_EQ(PathOf(UniqueModule(LoadLibraryWithIssuerCheckW(L"Anyone", widePath.c_str()))), path);

    const UniqueModule data(LoadLibraryExWithIssuerCheckA(MAKER_NAME, path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    EXPECT_TRUE(data);
    EXPECT_EQ(GetModuleHandleA("good.dll"), nullptr);
    EXPECT_EQ(standin::CountCalls("ReportEventLogEx"), 0u);
}

TEST_F(IssuerCheck, BadArgumentsFailWithoutAnEvent)
{
    PutFile("good.dll", SignedFileBytes("maker.dll"));
    EXPECT_EQ(RefusalOf(nullptr, "good.dll"), DWORD{ERROR_INVALID_PARAMETER});
    for (const char* file : {"missing.dll", "Misc", "", LPCSTR{}})
        EXPECT_EQ(RefusalOf(MAKER_NAME, file), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_THAT(standin::Calls(), IsEmpty());

    EXPECT_TRUE(CheckFileIssuer("good.dll", MAKER_NAME));
    EXPECT_FALSE(CheckFileIssuer("good.dll", nullptr));
    EXPECT_FALSE(CheckFileIssuer(nullptr, MAKER_NAME_W));
}

TEST_F(IssuerCheck, RefusalMakesOneEventLogEntry)
{
    for (const char* file : {"unsigned.dll", "other.dll", "modified-maker.dll", "transplanted-maker.dll"})
    {
        SCOPED_TRACE(file);
        PutFile("bad.dll", SignedFileBytes(file));
        standin::ForgetCalls();

        EXPECT_EQ(RefusalOf("Other Publisher", "bad.dll"), ERROR_FAILED_ISSUER_CHECK);
        std::vector<std::string> calls = standin::Calls();
        std::erase_if(calls, [](const std::string& call) { return call.starts_with("GetCertificate"); });
        EXPECT_THAT(calls,
                    ElementsAre("InitDefaultEventSource(Corvane Quorvel, 0)", "OpenEventSource(, Corvane Quorvel)",
                                "ReportEventLogEx(7, 2, 5, 2147811928, Quorvel agent attempted to load a library "
                                "not signed by the expected issuer \"Other Publisher\". The process was stopped. "
                                "Verify the integrity of the library and try again (bad.dll)., 0)",
                                "CloseEventSource(7)"));
        EXPECT_EQ(GetModuleHandleA("yxnotify.dll"), nullptr);
    }
}

TEST_F(IssuerCheck, FailedReportLeavesTheRefusalAsItIs)
{
    PutFile("bad.dll", SignedFileBytes("unsigned.dll"));
    standin::FailCall("OpenEventSource", 5);
    EXPECT_EQ(RefusalOf(MAKER_NAME, "bad.dll"), ERROR_FAILED_ISSUER_CHECK);

    const HiddenFile genuine("yxnotify.dll");
    PutFile("yxnotify.dll", SignedFileBytes("unsigned.dll"));
    EXPECT_EQ(RefusalOf(MAKER_NAME, "bad.dll"), ERROR_FAILED_ISSUER_CHECK);
    EXPECT_EQ(standin::CountCalls("InitDefaultEventSource"), 1u);
    EXPECT_EQ(standin::CountCalls("ReportEventLogEx"), 0u);
}

TEST_F(IssuerCheck, SystemLoaderCannotPickAnotherFileThanTheCheckedOne)
{
    // It would search the program's folder first, and add ".dll" to a bare name.
    PutFile("elsewhere\\twin.dll", SignedFileBytes("maker.dll"));
    PutFile("twin.dll", SignedFileBytes("unsigned.dll"));
    PutFile("elsewhere\\bare", SignedFileBytes("maker.dll"));
    PutFile("elsewhere\\bare.dll", SignedFileBytes("unsigned.dll"));

    SetCurrentDirectoryA(ClientPath("elsewhere").c_str());
    for (const std::string name : {"twin.dll", "bare"})
    {
        const UniqueModule module(LoadLibraryWithIssuerCheckA(MAKER_NAME, name.c_str()));
        EXPECT_EQ(PathOf(module), ClientPath("elsewhere\\" + name));
    }
    SetCurrentDirectoryA(ClientPath().c_str());
}

TEST_F(IssuerCheck, FileCannotChangeBetweenCheckAndLoad)
{
    static constexpr auto openForWriting = [] {
        return UniqueHandle(CreateFileA("good.dll", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    };
    PutFile("good.dll", SignedFileBytes("maker.dll"));
    {
        const UniqueHandle earlierWriter = openForWriting();
        ASSERT_TRUE(earlierWriter);
        EXPECT_EQ(RefusalOf(MAKER_NAME, "good.dll"), ERROR_FAILED_ISSUER_CHECK);
    }

    g_seam.WinVerifyTrust = [](HWND window, GUID* action, void* data) WINAPI {
        const LONG status = WinVerifyTrust(window, action, data);
        EXPECT_FALSE(openForWriting());
        EXPECT_FALSE(MoveFileA("good.dll", "moved.dll"));
        return status;
    };
    EXPECT_TRUE(UniqueModule(LoadLibraryWithIssuerCheckA(MAKER_NAME, "good.dll")));
    EXPECT_TRUE(openForWriting());
}

TEST_F(IssuerCheck, PathThatWindowsMightTrimIsRefused)
{
    // A folder with a final blank is the one such name that Wine reports as it is.
    const std::string folder = R"(\\?\)" + ClientPath("odd ");
    const std::string file = folder + "\\good.dll";
    PutFile("good.dll", SignedFileBytes("maker.dll"));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) && MoveFileA("good.dll", file.c_str()));
    EXPECT_EQ(RefusalOf(MAKER_NAME, file.c_str()), ERROR_FAILED_ISSUER_CHECK);
    DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(IssuerCheck, RepeatedLoadsLeakNothing)
{
    constexpr int ROUNDS = 20;
    PutFile("good.dll", SignedFileBytes("maker.dll"));
    const auto load = [] { EXPECT_TRUE(UniqueModule(LoadLibraryWithIssuerCheckA(MAKER_NAME, "good.dll"))); };

    load();
    const size_t before = HeapBytesInUse();
    ASSERT_GT(before, 0u);
    for (int round = 0; round < ROUNDS; ++round)
        load();
    EXPECT_LE(HeapBytesInUse(), before);
    EXPECT_TRUE(DeleteFileA("good.dll"));
}

using Notifier = SignedFileTest;

TEST_F(Notifier, PassesArgumentsAndResultsThrough)
{
    PutFile("notify\\yxnotify.dll", SignedFileBytes("maker.dll"));
    CYxNotifyDLL notifier;
    ASSERT_TRUE(notifier.Init(ClientPath("notify").c_str()));
    EXPECT_TRUE(notifier.Init(""));

    const LogCapture log;
    uint32_t handle = 0;
    standin::FailCall("ReportEventLogEx", 31);
    EXPECT_EQ(notifier.OpenEventSource(nullptr, "source", &handle), 0);
    EXPECT_EQ(notifier.ReportEventLogEx(handle, 1, 0x10005, 9, "text"), 31);

    EXPECT_THAT(standin::Calls("Report"), ElementsAre("ReportEventLogEx(7, 1, 65541, 9, text, 0)"));
    EXPECT_TRUE(log.Has("CYxNotifyDLL::OpenEventSource(NULL, source, "));
    EXPECT_TRUE(log.Has("CYxNotifyDLL::ReportEventLogEx(7, 1, 5, 9, text) return 31"));
}

TEST_F(Notifier, FailedInitStaysFailed)
{
    PutFile("untrusted\\yxnotify.dll", SignedFileBytes("other.dll"));
    PutFile("incomplete\\yxnotify.dll", GetFile("Lorvex.dll"));
    const std::pair<const char*, const char*> cases[] = {
        {"", "failed to call GetModuleName()"},
        {"missing", "LoadLibrary(yxnotify.dll) error = 2"},
        {"untrusted", "LoadLibrary(yxnotify.dll) error = 536876103"},
        {"incomplete", "GetProcAddress error = 127"},
    };
    for (const auto& [folder, logged] : cases)
    {
        SCOPED_TRACE(folder);
        const LogCapture log;
        CYxNotifyDLL notifier;
        EXPECT_FALSE(notifier.Init(folder));
        EXPECT_TRUE(log.Has(logged));

        uint32_t handle = 0;
        EXPECT_FALSE(notifier.Init(nullptr));
        EXPECT_EQ(notifier.InitDefaultEventSource("source", 0), -2);
        EXPECT_EQ(notifier.OpenEventSource(nullptr, "source", &handle), -2);
        EXPECT_EQ(notifier.ReportEventLogEx(1, 2, 3, 4, "text"), -2);
        EXPECT_EQ(notifier.CloseEventSource(1), -2);
        EXPECT_EQ(GetModuleHandleA("yxnotify.dll"), nullptr);
    }
}
