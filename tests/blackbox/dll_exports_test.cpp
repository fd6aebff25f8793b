// The image of XarJovSvc.dll, and what its exports answer to a host that calls them too early, too late or wrongly.
#include "tests/blackbox/dll_fixture.h"

#include <filesystem>
#include <span>

namespace
{

class Image : public DllTest
{
protected:
    template <class T>
    const T* At(DWORD relativeAddress) const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const char*>(dll.Handle()) + relativeAddress);
    }

    const IMAGE_OPTIONAL_HEADER& Header() const
    {
        return At<IMAGE_NT_HEADERS>(At<IMAGE_DOS_HEADER>(0)->e_lfanew)->OptionalHeader;
    }

    template <class T>
    const T* Directory(int entry) const
    {
        return At<T>(Header().DataDirectory[entry].VirtualAddress);
    }
};

TEST_F(Image, HasAVersionAndAsksForAslrAndDep)
{
    constexpr WORD WANTED = IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE | IMAGE_DLLCHARACTERISTICS_NX_COMPAT;
    EXPECT_EQ(Header().DllCharacteristics & WANTED, WANTED);
    EXPECT_NE(Header().DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0u);

    const std::string path = ClientPath(DLL_FILE);
    std::vector<std::byte> version(GetFileVersionInfoSizeA(path.c_str(), nullptr));
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, version.size(), version.data()));
    void* name = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(version.data(), "\\StringFileInfo\\040904B0\\OriginalFilename", &name, &length));
    EXPECT_STREQ(static_cast<char*>(name), DLL_FILE);
}

TEST_F(Image, ImportsOnlyWindowsAndFourLibrariesOfTheClient)
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    std::vector<std::string> others;
    for (auto* library = Directory<IMAGE_IMPORT_DESCRIPTOR>(IMAGE_DIRECTORY_ENTRY_IMPORT); library->Name; ++library)
    {
        const char* const name = At<char>(library->Name);
        if (!SearchPathA(system, name, nullptr, 0, nullptr, nullptr))
            others.push_back(name);
    }
    EXPECT_THAT(others, UnorderedElementsAre("XarPIPC.dll", "XarJovCommon.dll", "libVantok.dll", "Tessik.dll"));
}

TEST_F(Image, ExportsTheFunctionsAndTheAdapterLibrarysMembersAndNothingElse)
{
#define NAME_OF(name) #name,
    const std::vector<std::string> expected = {
        JOV_EXPORTS(NAME_OF) //
        "_ZN18CNCNetLocalMachineC1ERKS_",
        "_ZN18CNCNetLocalMachineaSERKS_",
        "_ZTV18CNCNetLocalMachine",
        "_ZN21CNCXarSockAddrStorageC1ERKS_",
        "_ZTV21CNCXarSockAddrStorage",
    };
#undef NAME_OF

    const auto* exports = Directory<IMAGE_EXPORT_DIRECTORY>(IMAGE_DIRECTORY_ENTRY_EXPORT);
    std::vector<std::string> names;
    for (const DWORD name : std::span(At<DWORD>(exports->AddressOfNames), exports->NumberOfNames))
    {
        names.push_back(At<char>(name));
        EXPECT_NE(GetProcAddress(dll.Handle(), At<char>(name)), nullptr) << names.back() << " is forwarded to nothing";
    }
    EXPECT_THAT(names, testing::UnorderedElementsAreArray(expected));
    EXPECT_EQ(exports->NumberOfFunctions, names.size());
}

TEST_F(Image, WritesItsDiagnosticsToTheLogServersPipe)
{
    const standin::LogLevelWord level(LOG_EVERYTHING);
    const LogCapture log;
    ASSERT_EQ(dll.dllInitialize(), JOV_OK);
    EXPECT_THAT(log.Messages(),
                Contains(AllOf(StartsWith("LOG_WRITE\t"), HasSubstr("\t73\t"),
                               EndsWith("[dll_exports_test.exe]InitGlobalVariable - g_szAppPath:" + ClientPath()))));
}

// The log client registers itself while the DLL is loaded, ahead of the static initialisers that log.
using Loading = RegisteredClientTest;

TEST_F(Loading, WritesItsFirstLinesToTheLogServersPipe)
{
    const standin::LogLevelWord level(LOG_EVERYTHING);
    const LogCapture log;
    const Dll loaded;
    EXPECT_TRUE(log.Has("CHTTPDSManager::CHTTPDSManager - [DS-Http] HTTPDSPeriodInSecond (1200)"));
}

// One call with its answers: without dllInitialize, and after it.
struct Case
{
    const char* text;
    std::function<int()> call;
    int uninitialised;
    int initialised;
};

class Exports : public DllTest
{
protected:
    Exports()
    {
        standin::PretendEngineRunning();
        PutProfiles({"Policy=1"});
        PutPolicy(1, "Level=high");
        std::filesystem::create_directories(ClientPath("temp\\jov"));
    }

    void ExpectAnswers(int Case::*column)
    {
        for (const Case& row : Cases())
            EXPECT_EQ(row.call(), row.*column) << row.text;
    }

private:
    std::vector<Case> Cases();

    uint32_t m_number = 0;
    uint16_t m_word = 0;
    wchar_t m_text[MAX_PATH] = {};
    sockaddr_storage m_address{};
    const std::string m_block = PolicyBlockHeader(1, LEVEL_HIGH);
};

std::vector<Case> Exports::Cases()
{
    constexpr int OK = JOV_OK;
    constexpr int NO_MODULE = JOV_E_NOT_INITIALIZED;
    constexpr int INVALID = JOV_E_INVALID_ARGUMENT;
    constexpr int BAD_INDEX = JOV_E_BAD_ADDRESS_INDEX;

#define CALL(text) #text, [this] { return dll.text; }
    return {
        {CALL(jovApplyProfile()), JOV_E_APPLY_PROFILE, JOV_E_APPLY_PROFILE},
        {CALL(jovSetAllPolicyInfo(&m_number, m_block.data(), m_block.size())), OK, OK},
        {CALL(jovSetAllPolicyInfo(nullptr, m_block.data(), m_block.size())), INVALID, INVALID},
        {CALL(jovSetAllPolicyInfo(&m_number, nullptr, m_block.size())), INVALID, INVALID},
        {CALL(jovSetAllPolicyInfo(&m_number, m_block.data(), 0)), INVALID, INVALID},
        {CALL(jovApplyOpp()), NO_MODULE, OK},
        {CALL(jovApplyCnq(0)), NO_MODULE, OK},
        {CALL(jovTerminateConnection(0)), NO_MODULE, OK},
        {CALL(jovResolveRegForAPF()), JOV_E_NOTHING_RESOLVED, JOV_E_NOTHING_RESOLVED},

        {CALL(jovLogonUser(L"alice", sizeof L"alice")), OK, OK},
        {CALL(jovLogonUser(nullptr, sizeof L"alice")), JOV_E_NO_USER_NAME, JOV_E_NO_USER_NAME},
        {CALL(jovLogonUser(L"alice", 0)), JOV_E_NO_USER_NAME, JOV_E_NO_USER_NAME},
        {CALL(jovLogoff()), OK, OK},

        {CALL(jovSetConfig(0, 0, 0)), NO_MODULE, JOV_E_NOT_ALLOWED},
        {CALL(jovEnableJov(0)), JOV_E_ENABLE_JOV, JOV_E_STATE_NOT_CHANGED},
        {CALL(jovEnableIds(0)), JOV_E_ENABLE_IDS, OK},
        {CALL(jovEnableAlert(0)), OK, OK},
        {CALL(jovEnableSrvProtection(0)), OK, OK},

        {CALL(jovIsJovEnabled(&m_number)), JOV_E_IS_JOV_ENABLED, OK},
        {CALL(jovIsJovEnabled(nullptr)), JOV_E_IS_JOV_ENABLED, INVALID},
        {CALL(jovGetServiceStatus(&m_number)), NO_MODULE, OK},
        {CALL(jovGetServiceStatus(nullptr)), NO_MODULE, INVALID},
        {CALL(jovGetTdiVersion(&m_word, &m_word, &m_word)), NO_MODULE, OK},
        {CALL(jovGetTdiVersion(nullptr, &m_word, &m_word)), NO_MODULE, INVALID},
        {CALL(jovGetTdiVersion(&m_word, nullptr, &m_word)), NO_MODULE, INVALID},
        {CALL(jovGetTdiVersion(&m_word, &m_word, nullptr)), NO_MODULE, INVALID},
        {CALL(jovGetExceptionRuleStatus(0, m_text, MAX_PATH)), NO_MODULE, JOV_E_RULE_NOT_FOUND},
        {CALL(jovGetExceptionRuleStatus(0, nullptr, MAX_PATH)), NO_MODULE, INVALID},
        {CALL(jovGetExceptionRuleStatus(0, m_text, 0)), NO_MODULE, INVALID},
        {CALL(jovGetLatestPatternJov(0, m_text, MAX_PATH)), JOV_E_UPDATE, OK},
        {CALL(jovGetLatestPatternJov(0, nullptr, MAX_PATH)), JOV_E_UPDATE, INVALID},
        {CALL(jovGetLatestPatternJov(0, m_text, 0)), JOV_E_UPDATE, INVALID},
        {CALL(jovGetLatestPatternJov(0, m_text, UINT32_MAX)), JOV_E_UPDATE, INVALID},
        {CALL(jovDumpConfig("dump.txt")), OK, OK},
        {CALL(jovDumpConfig(nullptr)), OK, OK},

        // The module knows the machine's addresses from here on.
        {CALL(jovTriggerIpChange()), NO_MODULE, OK},
        {CALL(jovGetNicCount(&m_number)), OK, OK},
        {CALL(jovGetNicCount(nullptr)), INVALID, INVALID},
        {CALL(jovGetPolicyId(0, &m_address, &m_number, &m_number)), BAD_INDEX, OK},
        {CALL(jovGetPolicyId(UINT32_MAX, &m_address, &m_number, &m_number)), BAD_INDEX, BAD_INDEX},
        {CALL(jovGetPolicyId(0, nullptr, &m_number, &m_number)), BAD_INDEX, INVALID},
        {CALL(jovGetPolicyId(0, &m_address, nullptr, &m_number)), BAD_INDEX, INVALID},
        {CALL(jovGetPolicyId(0, &m_address, &m_number, nullptr)), BAD_INDEX, INVALID},

        {CALL(jovFlushLog()), JOV_E_FLUSH_LOG, OK},
        {CALL(jovSetLogKeepDay(0)), JOV_E_SET_LOG_KEEP_DAY, OK},
        {CALL(jovReplyLogCount(0, 0, 0)), JOV_E_REPLY_LOG_COUNT, OK},
        {CALL(jovRequestLogData(0)), JOV_E_REQUEST_LOG_DATA, OK},
        {CALL(jovSendLogDataLater(0)), JOV_E_REQUEST_LOG_DATA, OK},
        {CALL(jovSetLogDataSendingResult(0, 0)), JOV_E_SET_SENDING_RESULT, OK},
        {CALL(jovSetActiveLogReportFrequency(0)), JOV_E_SET_REPORT_FREQUENCY, OK},
        {CALL(jovApplyActiveLogReport(0)), JOV_E_APPLY_ACTIVE_REPORT, OK},

        // These change the state that the rows above are about.
        {CALL(jovUpdateJov()), JOV_E_UPDATE, OK},
        {CALL(jovInstallRixDriver()), NO_MODULE, OK},
        {CALL(jovUpgradeService(nullptr)), NO_MODULE, OK},
        {CALL(jovUninstallService()), NO_MODULE, OK},
        {CALL(jovInstallService(nullptr)), NO_MODULE, OK},
        {CALL(jovStopService()), NO_MODULE, OK},
        {CALL(jovStartService()), NO_MODULE, OK},
        {CALL(should_install()), true, true},
        {CALL(dllInitialize()), OK, OK},
        {CALL(dllFinalize()), OK, OK},
        {CALL(dllFinalize()), OK, OK},
    };
#undef CALL
}

TEST_F(Exports, BeforeInitialisation)
{
    ExpectAnswers(&Case::uninitialised);
}

TEST_F(Exports, Initialised)
{
    ASSERT_EQ(dll.dllInitialize(), JOV_OK);
    ExpectAnswers(&Case::initialised);
}

TEST_F(Exports, Started)
{
    Start();
    const standin::LogLevelWord level(LOG_EVERYTHING); // so that the lines about a null pointer are built too
    ExpectAnswers(&Case::initialised);
}

TEST_F(Exports, AfterFinalisation)
{
    Start();
    ASSERT_EQ(dll.dllFinalize(), JOV_OK);
    ExpectAnswers(&Case::uninitialised);
}

} // namespace
