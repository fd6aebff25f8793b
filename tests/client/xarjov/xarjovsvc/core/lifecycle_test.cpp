// Starting, stopping, following the adapters, and the install check.
#include "engine/jov_eventrecords.h"
#include "engine/jov_xarjovrixadapter.h"
#include "standins/libvantok/adapter_control.h"
#include "tests/support/service_fixture.h"

namespace
{

constexpr char WEB_IN[] = "in tcp 198.51.100.7 80";
constexpr uint32_t LAST_NIC_NOTICE = 0x330F;

bool IsSignalled(const char* name)
{
    const std::string fullName = "Global\\" + std::string(name) + "_6C41F0B2_7E95_4D3A_8B27_90F5A1C3D864";
    const UniqueHandle event(OpenEventA(SYNCHRONIZE, FALSE, fullName.c_str()));
    return WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0;
}

class Lifecycle : public InstalledServiceTest
{
protected:
    Lifecycle() { standin::SetAdapters({{.addresses = {standin::LOCAL_IPV4}}}); }
};

// The notices that the adapter-change thread is handed: location, adapters by event, adapters by callback.
void RaiseChangeNotices()
{
    g_lpQelAdapter->EnableLocChangeEvent(true);
    EXPECT_EQ(standin::RaiseLocationChange(), 0);
    EXPECT_EQ(standin::RaiseFirewallEvent({JOV_ENGINE_ADAPTERS_CHANGED}), 0);
    EXPECT_EQ(standin::RaiseAdapterChange(), 0);
}

// Counted by the reads of the profile set. The thread hands over the adapter change's notices last.
size_t ApplicationsOfAStartAndAnAdapterChange()
{
    standin::ForgetCalls();
    EXPECT_EQ(jovStartService(), JOV_OK);
    const size_t before = standin::SentCommands(LAST_NIC_NOTICE).size();
    EXPECT_EQ(standin::RaiseAdapterChange(), 0);
    EXPECT_TRUE(Eventually([&] { return standin::SentCommands(LAST_NIC_NOTICE).size() > before; }));
    return standin::CountCalls("JOVOpenProfileSetFileA");
}

class InstallCheck : public ClientTest
{
protected:
    InstallCheck() { standin::SetAdapters({{.addresses = {"192.0.2.10", "203.0.113.5"}}}); }
};

} // namespace

TEST_F(Lifecycle, StartStopStartEndsInTheSameState)
{
    SetString(REG_CLIENT_KEY, "Application Path", "C:\\client");
    SetDword(REG_QEL_JOV_KEY, "WscComRegistered", 1);
    PutFile("yxf10123.ptn", "pattern");
    StartWith("Level=high; IDS=on");
    const std::vector<std::string> rules = RuleTexts();
    const standin::EngineSwitches first = standin::GetEngineSwitches();
    EXPECT_EQ(GetDword(REG_JOV_KEY, "JOVServiceStatus"), 100u);
    EXPECT_EQ(GetDword(REG_QEL_JOV_KEY, "WscComRegistered"), 0u);
    EXPECT_EQ(GetString(REG_QEL_JOV_KEY, "ProductExe"), "C:\\client\\Wyvntmon.exe");
    EXPECT_THAT(first.patternFile, EndsWith("yxf10123.ptn"));
    EXPECT_TRUE(IsSignalled("XarJovRixReady"));

    EXPECT_EQ(jovStopService(), JOV_OK);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "JOVServiceStatus"), 0u);
    EXPECT_TRUE(IsSignalled("XarJovSvcExit"));
    EXPECT_FALSE(standin::IsEngineRunning());

    EXPECT_EQ(jovStartService(), JOV_OK);
    EXPECT_FALSE(IsSignalled("XarJovSvcExit"));
    EXPECT_EQ(RuleTexts(), rules);
    const standin::EngineSwitches second = standin::GetEngineSwitches();
    EXPECT_TRUE(second.filtering && second.virusScan && second.onFirewall && second.onAdapterChange);
    EXPECT_EQ(second.patternFile, first.patternFile);
    EXPECT_EQ(second.idsBits, first.idsBits);
    EXPECT_EQ(second.openContexts, first.openContexts);
}

TEST_F(Lifecycle, SecondInitialisationOrStartDisturbsNothing)
{
    StartWith("Level=high");
    const std::vector<std::string> rules = RuleTexts();
    EXPECT_EQ(dllInitialize(), JOV_OK);
    EXPECT_TRUE(should_install());
    EXPECT_EQ(jovStartService(), JOV_OK);
    EXPECT_EQ(RuleTexts(), rules);
    EXPECT_EQ(standin::CountOpenIpcChannels(), 1);

    EXPECT_EQ(dllFinalize(), JOV_OK);
    EXPECT_EQ(dllFinalize(), JOV_OK);
    EXPECT_EQ(standin::CountOpenIpcChannels(), 0);
}

TEST_F(Lifecycle, DumpOfAFinalisedModuleLeavesNoEngineLibraryLoaded)
{
    dllFinalize();
    const LogCapture log;
    EXPECT_EQ(jovDumpConfig(ClientPath("dump.txt").c_str()), JOV_OK);
    EXPECT_THAT(GetFile("dump.txt"), StartsWith("Total IP: 0"));
    EXPECT_FALSE(log.Has("Load QEL JOV API"));
}

TEST_F(Lifecycle, FailedEngineStartIsReturnedAndLeavesTheStatusAtStarting)
{
    jovStopService();
    standin::FailCall("yxJovSrvStart", -77);
    SkipSleeps();
    EXPECT_NE(jovStartService(), JOV_OK);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "JOVServiceStatus"), 10u);
    EXPECT_TRUE(IsSignalled("XarJovRixReady"));
}

TEST_F(Lifecycle, UpdateSucceedsAlsoWhenItSetsTheEventAndSparesForeignFiles)
{
    StartWith("");
    PutFile("temp\\jov\\yxf12345.ptn", "pattern");
    PutFile("temp\\jov\\XarListen.exe", "not ours");

    // With a foreign file there, the update that sets the event is the only one, so its result is the export's.
    const UniqueHandle done(
        CreateEventA(nullptr, TRUE, FALSE, "Global\\XarJov_CgiOnUpdate_6C41F0B2_7E95_4D3A_8B27_90F5A1C3D864"));
    EXPECT_EQ(jovUpdateJov(), JOV_OK);
    EXPECT_EQ(WaitForSingleObject(done.Get(), 0), WAIT_OBJECT_0);
    EXPECT_FALSE(HasFile("temp\\jov\\XarListen.exe"));

    EXPECT_EQ(jovUpdateJov(), JOV_OK);
    wchar_t pattern[MAX_PATH] = {};
    EXPECT_EQ(jovGetLatestPatternJov(0, pattern, MAX_PATH), JOV_OK);
    EXPECT_THAT(std::wstring(pattern), EndsWith(L"yxf12345.ptn"));
}

// Updates usually arrive straight in the client folder, and there is then no download folder at all.
TEST_F(Lifecycle, UpdateWithoutADownloadFolderSucceeds)
{
    StartWith("");
    ASSERT_FALSE(HasFile("temp\\jov"));
    const LogCapture log;
    EXPECT_EQ(jovUpdateJov(), JOV_OK);
    EXPECT_FALSE(log.Has("with invalid parameter"));
}

TEST_F(Lifecycle, AdapterChangeIsHandledOnTheServicesOwnThread)
{
    StartWith("Level=high", {"Action=allow; Direction=in; Protocol=tcp; Ports=80"});
    const std::string newAddress = WEB_IN + std::string(" local=203.0.113.5");
    EXPECT_TRUE(Blocks(newAddress));

    // The application is held up until the callback has returned.
    std::atomic<bool> returned = false;
    standin::OnCall("JOVOpenProfileSetFileA", [&] { EXPECT_TRUE(Eventually([&] { return returned.load(); })); });
    standin::SetAdapters({{.addresses = {standin::LOCAL_IPV4, "203.0.113.5"}}});
    EXPECT_EQ(standin::RaiseAdapterChange(), 0);
    returned = true;

    ASSERT_TRUE(Eventually([] { return !standin::SentCommands(LAST_NIC_NOTICE).empty(); }));
    EXPECT_TRUE(Allows(newAddress));
    EXPECT_THAT(standin::SentCommands(0x2001), SizeIs(1));
    EXPECT_THAT(standin::SentCommands(0x2B01), SizeIs(1));

    standin::SetAdapters({{.addresses = {standin::LOCAL_IPV4}}});
    EXPECT_EQ(jovTriggerIpChange(), JOV_OK);
    EXPECT_TRUE(Blocks(newAddress));
}

// The engine's thread returns at once, even while an application holds the apply mutex; the service's own
// thread applies the policies again once that is done. A wait for the mutex would take its five seconds.
TEST_F(Lifecycle, EnginesNoticesOfChangesWaitForNoApplication)
{
    constexpr ULONGLONG AT_ONCE_MS = 1000;
    StartWith("Level=high");
    const struct
    {
        const char* notice;
        std::optional<int> (*raise)();
        const char* newlyAllowed;
    } cases[] = {
        {"adapters changed", [] { return standin::RaiseFirewallEvent({JOV_ENGINE_ADAPTERS_CHANGED}); }, "80"},
        {"location changed",
         [] {
             g_lpQelAdapter->EnableLocChangeEvent(true);
             return standin::RaiseLocationChange();
         },
         "443"},
        {"adapters changed, by their callback", standin::RaiseAdapterChange, "8080"},
    };

    static std::atomic<bool> applying, returned;
    standin::OnCall("JOVOpenProfileSetFileA", [] {
        applying = true;
        Eventually([] { return returned.load(); });
    });
    for (const auto& [notice, raise, port] : cases)
    {
        const std::string connection = "in tcp 198.51.100.7 " + std::string(port);
        EXPECT_TRUE(Blocks(connection)) << notice;
        applying = returned = false;
        std::thread application([] { jovApplyProfile(); });
        ASSERT_TRUE(Eventually([] { return applying.load(); })) << notice;

        // The application under way has taken in the packs that came before it.
        DeliverPolicy("Level=high", {"Action=allow; Direction=in; Protocol=tcp; Ports=" + std::string(port)});
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(raise(), 0) << notice;
        EXPECT_LT(GetTickCount64() - start, AT_ONCE_MS) << notice;
        returned = true;
        application.join();
        EXPECT_TRUE(Eventually([&] { return Allows(connection); })) << notice;
    }
    standin::OnCall("JOVOpenProfileSetFileA", {});
}

// What the engine told a service that was stopping, or stopped, is of no use to the next start, which reads the
// adapters itself.
TEST_F(Lifecycle, NoticesAroundAStopAreNotHandledByTheNextStart)
{
    StartWith("Level=high");
    EXPECT_EQ(jovStopService(), JOV_OK);
    const size_t afterACleanStop = ApplicationsOfAStartAndAnAdapterChange();

    // Each case stops the service that the one before started.

    const auto realWait = g_seam.WaitForSingleObject;
    const struct
    {
        const char* when;
        std::function<void()> stop;
    } cases[] = {
        {"while the thread was busy",
         [] {
             // The thread is held in an application until the stop waits for it.
             static std::atomic<bool> applying, awaited;
             applying = awaited = false;
             g_seam.WaitForSingleObject = [](HANDLE object, DWORD milliseconds) WINAPI {
                 awaited = awaited || milliseconds == 10000;
                 return WaitForSingleObject(object, milliseconds);
             };
             standin::OnCall("JOVOpenProfileSetFileA", [] {
                 applying = true;
                 Eventually([] { return awaited.load(); });
             });
             EXPECT_EQ(standin::RaiseAdapterChange(), 0);
             ASSERT_TRUE(Eventually([] { return applying.load(); }));
             standin::OnCall("JOVOpenProfileSetFileA", {});
             RaiseChangeNotices();
             EXPECT_EQ(jovStopService(), JOV_OK);
         }},
        {"during the stop",
         [] {
             standin::OnCall("yxJovFinalize", RaiseChangeNotices);
             EXPECT_EQ(jovStopService(), JOV_OK);
             standin::OnCall("yxJovFinalize", {});
         }},
        {"after a stop that the engine refused",
         [] {
             standin::FailCall("yxJovFinalize", -1, 1);
             standin::FailCall("yxJovSrvStop", -1, 1);
             EXPECT_NE(jovStopService(), JOV_OK);
             RaiseChangeNotices();
         }},
    };
    for (const auto& [when, stop] : cases)
    {
        stop();
        g_seam.WaitForSingleObject = realWait;
        EXPECT_EQ(ApplicationsOfAStartAndAnAdapterChange(), afterACleanStop) << when;
    }
}

TEST_F(Lifecycle, FinalisingWithoutAStopLeavesTheEngineWithAllItsRules)
{
    StartWith("Level=high");
    const std::vector<std::string> rules = RuleTexts();

    // The old rules are gone and no new one is built when the host begins to wait for the thread.
    static std::atomic<bool> applying, awaited;
    g_seam.WaitForSingleObject = [](HANDLE object, DWORD milliseconds) WINAPI {
        awaited = awaited || milliseconds == 10000;
        return WaitForSingleObject(object, milliseconds == 10000 ? INFINITE : milliseconds);
    };
    standin::OnCall("JOVOpenProfileSetFileA", [] {
        applying = true;
        Eventually([] { return awaited.load(); });
    });
    standin::RaiseAdapterChange();
    ASSERT_TRUE(Eventually([] { return applying.load(); }));

    dllFinalize();
    EXPECT_EQ(RuleTexts(), rules);
    EXPECT_TRUE(Blocks(WEB_IN));
}

TEST_F(Lifecycle, TerminatedThreadTakesNoLockWithIt)
{
    StartWith("Level=high");
    const std::vector<std::string> rules = RuleTexts();

    // It hangs in the engine, with the change lock, the apply mutex, the build lock and the engine lock.
    std::atomic<bool> hanging = false;
    standin::OnCall("yxJovRulAdd", [&] {
        if (!hanging.exchange(true))
            Sleep(INFINITE);
    });
    standin::RaiseAdapterChange();
    ASSERT_TRUE(Eventually([&] { return hanging.load(); }));

    g_seam.WaitForSingleObject = [](HANDLE object, DWORD milliseconds) WINAPI {
        return WaitForSingleObject(object, milliseconds == 10000 ? 200 : milliseconds);
    };
    SkipSleeps();
    const LogCapture log;
    EXPECT_EQ(jovStopService(), JOV_OK);
    EXPECT_TRUE(log.Has("force terminate it."));

    EXPECT_EQ(jovStartService(), JOV_OK);
    EXPECT_EQ(jovTriggerIpChange(), JOV_OK);
    EXPECT_EQ(RuleTexts(), rules);
    standin::OnCall("yxJovRulAdd", {});
}

TEST_F(InstallCheck, PoliciesDecideInAndOutOfTheOffice)
{
    EXPECT_FALSE(should_install());

    const struct
    {
        const char* inOffice;
        const char* outOfOffice;
        DWORD in;
        DWORD out;
    } cases[] = {
        {"Firewall=off", "Firewall=off", 0, 0},
        {"Firewall=on", "Firewall=off", 1, 0},
        {"Firewall=off", "Firewall=on", 0, 1},
        {"Level=#0", "Level=#4", 0, 0},
    };
    for (const auto& [inOffice, outOfOffice, in, out] : cases)
    {
        DeliverPack({ProfileSetFile({"Policy=1; Location=in", "Policy=2"}), PolicyFile(1, inOffice),
                     PolicyFile(2, outOfOffice)});
        EXPECT_EQ(should_install(), in || out) << inOffice << ", " << outOfOffice;
        EXPECT_EQ(GetDword(REG_JOV_KEY, "info_server_in_setting"), in);
        EXPECT_EQ(GetDword(REG_JOV_KEY, "info_server_out_setting"), out);
    }
    EXPECT_EQ(standin::CountOpenIpcChannels(), 0);
}

TEST_F(InstallCheck, FailedSelectionIsNotTakenForPolicyZero)
{
    DeliverPack({ProfileSetFile({"Policy=1; Address=198.51.100.1"}), PolicyFile(0, "Firewall=on")});
    EXPECT_FALSE(should_install());
    EXPECT_TRUE(HasFile("JOV\\" + standin::PolicyFileName(0)));
}

TEST_F(InstallCheck, EveryAddressIsPublishedAndAPrivilegedUserHasTheLastWord)
{
    DeliverPack({ProfileSetFile({"Policy=1; Address=192.0.2.10", "Policy=2; Privilege=on"}), PolicyFile(1, ""),
                 PolicyFile(2, "")});
    SetDword(REG_MISC_KEY, "IsLocked", 0);
    SetDword(REG_JOV_KEY, "EnableJOV", 0);
    EXPECT_FALSE(should_install());

    std::vector<DWORD> published;
    for (const char* name : {"info_addr_cnt", "info_plcy0", "info_priv0", "info_plcy1", "info_priv1"})
        published.push_back(GetDword(REG_JOV_KEY, name).value_or(99));
    EXPECT_THAT(published, ElementsAre(2, 1, 0, 2, 1));
}
