#include "client/libxaryxproxy/console_runner.h"
#include "client/libxaryxproxy/proxy_installer.h"
#include "common/system_info.h"
#include "tests/client/libxaryxproxy/proxy_test.h"

namespace
{

constexpr DWORD BOTH_PLUGINS = BROWSER_PLUGIN_IE | BROWSER_PLUGIN_FIREFOX;
constexpr char URL_FILTERING_KEY[] = REG_CLIENT_KEY "\\URL Filtering";

// Each list of arguments goes to the native installer and, on 64-bit Windows, to its twin.
std::vector<std::string> RunsWith(std::initializer_list<std::string> argumentLists)
{
    std::vector<std::string> runs;
    for (const std::string& arguments : argumentLists)
    {
        runs.push_back("YxExtIns|" + arguments);
        if (IsNative64BitWindows())
            runs.push_back("YxExtIns32|" + arguments);
    }
    return runs;
}

std::vector<std::string> TakeToolRuns()
{
    const ScopeExit forget(ForgetToolRuns);
    return ToolRuns();
}

template <DWORD Error>
BOOL WINAPI FailToChangeService(SC_HANDLE, DWORD, void*)
{
    SetLastError(Error);
    return FALSE;
}

class ProxyInstaller : public ClientTest
{
protected:
    ProxyInstaller() { PretendWindows(WINDOWS_10); }

    const std::wstring folder = Wide(ClientPath()).substr(0, ClientPath().size() - 1);
    CYxProxyInstaller installer;
};

} // namespace

using ConsoleRunner = ClientTest;

TEST_F(ConsoleRunner, GivesTheExitCodeAndLogsOutputIfThereIsAny)
{
    const LogCapture log;
    DWORD exitCode = 1;
    EXPECT_TRUE(SyncExecuteProcessForConsole(L"netsh.exe", false, exitCode, INFINITE));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(log.Has("executation result"));

    TellTool("netsh", "Output", "100%s done");
    TellTool("netsh", "ExitCode", "7");
    EXPECT_TRUE(SyncExecuteProcessForConsole(L"netsh.exe", false, exitCode, INFINITE));
    EXPECT_EQ(exitCode, 7u);
    EXPECT_TRUE(log.Has("SyncExecuteProcessForConsole - Installer executation result = [100%s done]"));

    TellTool("netsh", "Repeat", "20000");
    EXPECT_TRUE(SyncExecuteProcessForConsole(L"netsh.exe", false, exitCode, 30000));
}

TEST_F(ConsoleRunner, FailsWhenTheProgramIsMissingOrLate)
{
    const LogCapture log;
    DWORD exitCode = 77;
    EXPECT_FALSE(SyncExecuteProcessForConsole(L"missing.exe", false, exitCode, INFINITE));
    EXPECT_EQ(exitCode, 77u);
    EXPECT_TRUE(log.Has("Failure on creating process err = 2"));

    TellTool("cmd", "PauseMs", "600000");
    EXPECT_FALSE(SyncExecuteProcessForConsole(L"cmd.exe", false, exitCode, 20));
    EXPECT_EQ(exitCode, STILL_ACTIVE);
    EXPECT_TRUE(log.Has("Time out when waiting for the execution result"));
    EXPECT_TRUE(Eventually([] { return !ToolRuns().empty(); })) << "it runs on";
    EXPECT_TRUE(SyncExecuteProcessForConsole(L"netsh.exe", false, exitCode, INFINITE)) << "while it holds its pipe";
}

namespace
{

// A clock that only the runner's waits move. The child's start and output take none of its time but SILENCE_MS;
// it ends at g_childEndsAt, when the wait that reaches that moment sets the event that it waits for.
constexpr DWORD SILENCE_MS = 5000;
constexpr DWORD PATIENCE_MS = 30000;
DWORD g_now = 0;
DWORD g_childEndsAt = 0;
bool g_outputDue = false;
HANDLE g_release = nullptr;

DWORD WINAPI WaitOnTestClock(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds)
{
    if (std::exchange(g_outputDue, false))
    {
        const DWORD woken = WaitForMultipleObjects(count, objects, waitAll, PATIENCE_MS);
        g_now += SILENCE_MS;
        return woken;
    }
    if (const DWORD woken = WaitForMultipleObjects(count, objects, waitAll, 0); woken != WAIT_TIMEOUT)
        return woken;
    if (g_now + milliseconds < g_childEndsAt)
    {
        g_now += milliseconds;
        return WAIT_TIMEOUT;
    }
    g_now = std::max(g_now, g_childEndsAt);
    SetEvent(g_release);
    return WaitForMultipleObjects(count, objects, waitAll, PATIENCE_MS);
}

} // namespace

// After the time-out, a child that has written gets once more the time that it took to write.
TEST_F(ConsoleRunner, ChildThatWroteIsWaitedForAgainAsLongAsItWasSilent)
{
    constexpr DWORD TIMEOUT_MS = 10000;
    const struct
    {
        bool bWrites;
        DWORD endsAt;
        bool bEnded;
    } cases[] = {
        {true, TIMEOUT_MS + 100, true},
        {true, TIMEOUT_MS + SILENCE_MS + 100, false},
        {false, TIMEOUT_MS + 100, false},
    };

    TellTool("cmd", "ExitCode", "5");
    g_seam.GetTickCount = []() WINAPI -> DWORD { return g_now; };
    g_seam.WaitForMultipleObjects = WaitOnTestClock;

    // One event for each child, which stays set until the test ends, so that a late child does not wait.
    std::vector<UniqueHandle> releases;
    for (const auto& [bWrites, endsAt, bEnded] : cases)
    {
        SCOPED_TRACE(endsAt);
        const std::string event = "ConsoleRunnerTestRelease" + std::to_string(releases.size());
        releases.emplace_back(CreateEventA(nullptr, TRUE, FALSE, event.c_str()));
        g_release = releases.back().Get();
        TellTool("cmd", "AwaitEvent", event);
        TellTool("cmd", "Output", bWrites ? "started" : "");
        g_now = 0;
        g_childEndsAt = endsAt;
        g_outputDue = bWrites;

        DWORD exitCode = 0;
        EXPECT_EQ(SyncExecuteProcessForConsole(L"cmd.exe", false, exitCode, TIMEOUT_MS), bEnded);
        EXPECT_EQ(exitCode, bEnded ? 5u : STILL_ACTIVE);
        SetEvent(g_release);
        EXPECT_TRUE(Eventually([&] { return ToolRuns().size() == releases.size(); })) << "the child has started";
    }
}

TEST_F(ProxyInstaller, OptionsArePlainOnlyAtFirstOrWithTheInstallLog)
{
    EXPECT_TRUE(installer.InstallBrowserPlugin(folder, L"a", L"b", BOTH_PLUGINS));
    EXPECT_EQ(TakeToolRuns(), RunsWith({"-ie|a", "-if|b"}));
    EXPECT_TRUE(installer.InstallBrowserPlugin(folder, L"a", L"b", BOTH_PLUGINS));
    EXPECT_TRUE(installer.UninstallBrowserPlugin(folder, L"a", L"b", BOTH_PLUGINS));
    EXPECT_EQ(TakeToolRuns(), RunsWith({"-ies|a", "-ifs|b", "-ues|a", "-ufs|b"}));

    SetDword(REG_MISC_KEY, "EnableYxInstallLog", 1);
    EXPECT_TRUE(installer.InstallBrowserPlugin(folder, L"a", L"b", BROWSER_PLUGIN_FIREFOX));
    EXPECT_TRUE(installer.UninstallBrowserPlugin(folder, L"a", L"b", BOTH_PLUGINS));
    EXPECT_EQ(TakeToolRuns(), RunsWith({"-if|b", "-ue|a", "-uf|b"}));
}

TEST_F(ProxyInstaller, FailedRunStopsNeitherTheOthersNorTheRegistrySetUp)
{
    const LogCapture log;
    TellTool("YxExtIns -ie", "ExitCode", "5");
    EXPECT_FALSE(installer.InstallBrowserPlugin(folder, L"a", L"b", BOTH_PLUGINS));
    EXPECT_EQ(ToolRuns(), RunsWith({"-ie|a", "-if|b"}));
    EXPECT_EQ(GetDword(REG_MISC_KEY, "BrowserPluginFirstInstallation"), 0u);
    EXPECT_TRUE(
        log.Has("CYxProxyInstaller::InstallBrowserPlugin - fail to install IE plug-in with QEL error code [5]"));
    EXPECT_TRUE(log.Has("CYxProxyInstaller::InstallBrowserPlugin - install Firefox extension successfully"));
}

TEST_F(ProxyInstaller, NoArgumentCanChangeTheCommand)
{
    EXPECT_TRUE(installer.InstallBrowserPlugin(folder, L"x\" -uf \"y", L"C:\\ends in\\", BOTH_PLUGINS));
    EXPECT_EQ(TakeToolRuns(), RunsWith({"-ie|x\" -uf \"y", "-if|C:\\ends in\\"}));

    EXPECT_FALSE(installer.UninstallBrowserPlugin(folder + L"\\netsh.exe\" \"", L"a", L"b", BOTH_PLUGINS));
    EXPECT_FALSE(installer.UninstallBrowserPlugin(folder, std::wstring(1000, L'a'), L"", BROWSER_PLUGIN_IE));
    EXPECT_THAT(ToolRuns(), IsEmpty());
}

TEST_F(ProxyInstaller, CacheIsCleanedByTheOne32BitInstaller)
{
    EXPECT_EQ(installer.CleanFirefoxExtensionCache(folder), 0);
    EXPECT_THAT(ToolRuns(), ElementsAre(IsNative64BitWindows() ? "YxExtIns32|-cfs" : "YxExtIns|-cfs"));
    EXPECT_EQ(installer.CleanFirefoxExtensionCache(folder + L"\\missing"), -42155);
}

TEST_F(ProxyInstaller, TimeoutSettingIsMendedWhereItsKeyExists)
{
    EXPECT_EQ(GetBrowserPluginInstallTimeout(), 30000u);
    EXPECT_FALSE(MachineKeyExists(URL_FILTERING_KEY));

    CreateKey(URL_FILTERING_KEY);
    GetBrowserPluginInstallTimeout();
    EXPECT_EQ(GetDword(URL_FILTERING_KEY, "InstallHttpsPluginTimeout"), 30000u);

    for (const auto& [stored, expected] : {std::pair(0u, 30000u), {5000u, 5000u}})
    {
        SetDword(URL_FILTERING_KEY, "InstallHttpsPluginTimeout", stored);
        EXPECT_EQ(GetBrowserPluginInstallTimeout(), expected);
        EXPECT_EQ(GetDword(URL_FILTERING_KEY, "InstallHttpsPluginTimeout"), expected);
    }
}

TEST_F(ProxyInstaller, PluginKeysKeepTheSwitchesAndRenewThePages)
{
    const std::string filter = KESTOR + "\\Scan\\http\\HttpsFilter";
    const std::string manager = KESTOR + "\\PluginManager";
    EXPECT_TRUE(installer.InstallBrowserPlugin(folder, L"", L"", 0));
    EXPECT_THAT(ToolRuns(), IsEmpty());
    EXPECT_EQ(GetDword(filter, "enable"), 0u);
    EXPECT_EQ(GetString(manager, "filename"), "YxPlgAdp.dll");

    SetDword(filter, "enable", 1);
    SetString(filter, "HostFilterAlertFile", "old.htm");
    SetDword(manager, "enableIE", 1);
    SetString(manager, "filename", "Other.dll");
    DeleteValue(manager, "enableFirefox");
    EXPECT_TRUE(CreateBrowserPluginRegKey());
    EXPECT_EQ(GetDword(filter, "enable"), 1u);
    EXPECT_EQ(GetString(filter, "HostFilterAlertFile"), "HosFAlt.htm");
    EXPECT_EQ(GetDword(manager, "enableIE"), 1u);
    EXPECT_EQ(GetString(manager, "filename"), "Other.dll");
    EXPECT_EQ(GetDword(manager, "enableFirefox"), 0u);
}

TEST_F(ProxyInstaller, PluginKeyThatCannotBeCreatedDoesNotStopTheNext)
{
    PretendWindows(WINDOWS_VISTA);
    ForbidSubkeys(YXPROXY + "\\Scan");
    EXPECT_FALSE(CreateBrowserPluginRegKey());
    EXPECT_EQ(GetDword(YXPROXY + "\\PluginManager", "enable"), 0u);
    EXPECT_EQ(GetDword(REG_MISC_KEY, "BrowserPluginFirstInstallation"), 0u);
}

TEST_F(ProxyInstaller, PluginIsInstalledWhenItsServerIsRegistered)
{
    const std::string classKey = "SOFTWARE\\Classes\\CLSID\\{5E2B9A47-3C81-4F0D-A6B2-9D4E7C1F8A30}";
    CreateKey(classKey);
    EXPECT_FALSE(installer.IsBrowserPluginInstalled());
    CreateKey(classKey + "\\InprocServer32");
    EXPECT_TRUE(installer.IsBrowserPluginInstalled());
    DeleteKey(classKey);
}

TEST_F(ProxyInstaller, DriverIsInstalledWhileItsServiceCanBeChanged)
{
    EXPECT_FALSE(installer.IsYxTdiDriverInstalled());

    const UniqueService manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    const UniqueService service(CreateServiceA(manager.Get(), "yxtdi", "yxtdi", SERVICE_ALL_ACCESS,
                                               SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                               "C:\\yxtdi.sys", nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service);
    EXPECT_TRUE(installer.IsYxTdiDriverInstalled());

    const LogCapture log;
    g_seam.ChangeServiceConfig2W = FailToChangeService<ERROR_SERVICE_MARKED_FOR_DELETE>;
    EXPECT_FALSE(installer.IsYxTdiDriverInstalled());
    EXPECT_TRUE(log.Has("Tdi Driver is marked for delete."));
    g_seam.ChangeServiceConfig2W = FailToChangeService<ERROR_ACCESS_DENIED>;
    EXPECT_FALSE(installer.IsYxTdiDriverInstalled());
    DeleteService(service.Get());
}
