#include "common/file_system.h"
#include "tests/client/xarjov/xarjovsvc/engine/install_fixture.h"

namespace
{

constexpr char SERVICE_KEY[] = REG_SERVICES_KEY "\\YxJov";

class EngineService : public InstallTest
{
protected:
    EngineService() { RunOn(WINDOWS_10); }
    ~EngineService() override { EXPECT_TRUE(standin::RemoveIdleService("YxJov")); }

    static uint32_t Status()
    {
        uint32_t status = 0;
        EXPECT_EQ(g_lpQelAdapter->GetServiceStatus(&status), 0);
        return status;
    }
};

// For what does not depend on the drivers: their installers cannot be started, which takes no time.
class EngineControl : public EngineService
{
protected:
    EngineControl() { standin::PretendEngineRunning(); }

    HiddenFile m_installers[3] = {HiddenFile("zandr.exe"), HiddenFile("yxlwfins.exe"), HiddenFile("yxwfpins.exe")};
};

} // namespace

TEST_F(EngineService, BareMachineIsBroughtUpAndLeftBare)
{
    EXPECT_EQ(Status(), JOV_SERVICE_NOT_INSTALLED);
    EXPECT_EQ(g_lpQelAdapter->InstallService(L""), 0);
    EXPECT_EQ(Status(), JOV_SERVICE_STOPPED);
    EXPECT_EQ(GetString(SERVICE_KEY, "DisplayName"), "Quorvel NT Firewall");
    EXPECT_EQ(GetString(SERVICE_KEY, "ImagePath"), '"' + ClientPath("YxJov.exe") + '"');

    EXPECT_EQ(g_lpQelAdapter->StartJovService(), 0);
    EXPECT_EQ(Status(), JOV_SERVICE_RUNNING);
    EXPECT_EQ(g_lpQelAdapter->StopJovService(), 0);
    EXPECT_EQ(Status(), JOV_SERVICE_STOPPED);

    CreateKey(REG_QEL_KEY "\\RIX");
    EXPECT_EQ(g_lpQelAdapter->UninstallService(), 0);
    EXPECT_EQ(Status(), JOV_SERVICE_NOT_INSTALLED);
    EXPECT_EQ(Adapter::GetRixDriverStatus(), JOV_SERVICE_NOT_INSTALLED);
    EXPECT_FALSE(MachineKeyExists(REG_QEL_KEY));
}

// A refused program is a start that failed, and the connection then has the last word. The engine does not run, so
// connecting fails: without a connection its application filter takes no callback.
TEST_F(EngineService, EngineProgramWithoutTheMakersSignatureIsNotStarted)
{
    EXPECT_EQ(g_lpQelAdapter->InstallService(L""), 0);
    const auto copies = UntrustedCopiesOf("YxJov.exe");
    const HiddenFile original("YxJov.exe");
    for (const auto& [kind, bytes] : copies)
    {
        SCOPED_TRACE(kind);
        PutFile("YxJov.exe", bytes);
        standin::ResetIpc();
        standin::ForgetCalls();

        EXPECT_EQ(g_lpQelAdapter->StartJovService(), R_JOV_RIX_APP_FILTER_FAILED);
        EXPECT_EQ(Status(), JOV_SERVICE_STOPPED);
        EXPECT_EQ(standin::CountCalls("yxJovSrvStart"), 0u);
        EXPECT_THAT(Sent(IPC_CMD_FW_SERVICE_START_FAILED), ElementsAre(0));
        EXPECT_THAT(standin::Calls("ReportEventLogEx"), ElementsAre(HasSubstr(ClientPath("YxJov.exe"))));
    }
}

TEST_F(EngineControl, InstallationTamesTheServiceAndAnswersWithTheEnginesResult)
{
    AddStoppedService("YxJov", SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START);
    standin::FailCall("yxJovSrvInstall", -7);

    RunOn({6, 1});
    EXPECT_EQ(g_lpQelAdapter->InstallService(L"Mine"), -7);
    EXPECT_THAT(standin::Calls("yxJovSrvInstall"),
                ElementsAre("yxJovSrvInstall(" + ClientPath("YxJov.exe") + ", Mine, Personal Firewall)"));
    EXPECT_EQ(GetDword(SERVICE_KEY, "Start"), DWORD{SERVICE_DEMAND_START});
    EXPECT_EQ(GetDword(SERVICE_KEY, "Type"), DWORD{SERVICE_WIN32_OWN_PROCESS});
    EXPECT_EQ(GetString(SERVICE_KEY, "ImagePath"), "\"C:\\no where\\x.exe\"");
    EXPECT_EQ(GetDword(REG_QEL_JOV_KEY, "AppFilter"), 0u);

    RunOn({6, 2});
    g_lpQelAdapter->InstallService(nullptr);
    EXPECT_EQ(GetDword(REG_QEL_JOV_KEY, "AppFilter"), 1u);
}

TEST_F(EngineControl, ImagePathIsQuotedOnlyOnceAndNeverCut)
{
    const std::string longest(258, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"\"C:\\a b.exe\" -x", "\"C:\\a b.exe\" -x"},
        {longest, '"' + longest + '"'},
        {longest + "y", longest + "y"},
        {longest + longest, longest + longest},
    };
    for (const auto& [before, after] : cases)
    {
        SetString(SERVICE_KEY, "ImagePath", before);
        Adapter::checkAndAddDoubleQuoteForJovService();
        EXPECT_EQ(GetString(SERVICE_KEY, "ImagePath"), after);
    }
    DeleteKey(SERVICE_KEY);
}

TEST_F(EngineControl, StartReplacesTheOldGenerationsService)
{
    AddStoppedService("XarJovSvc");
    EXPECT_EQ(g_lpQelAdapter->StartJovService(), 0);
    EXPECT_FALSE(ServiceHandles("XarJovSvc"));

    EXPECT_EQ(g_lpQelAdapter->StartJovService(), 0);
    EXPECT_EQ(standin::CountCalls("yxJovSrvInstall"), 1u);
    EXPECT_THAT(SkippedSleeps(), IsEmpty());
}

TEST_F(EngineControl, WaitForAnOldServiceThatHangsEndsWithARebootPrompt)
{
    const auto stuck = AddStuckService("XarJovSvc");
    ASSERT_TRUE(ServiceHandles("XarJovSvc").RequestStop());

    EXPECT_EQ(g_lpQelAdapter->InstallService(L""), 0);
    EXPECT_EQ(SkippedSleeps(), std::vector<DWORD>(30, 1000));
    EXPECT_THAT(Sent(IPC_CMD_PROMPT_REBOOT), ElementsAre(1));
}

TEST_F(EngineControl, OldServiceThatStopsDuringTheLastPauseNeedsNoReboot)
{
    static std::atomic<int> pauses;
    pauses = 0;
    const auto stuck = AddStuckService("XarJovSvc");
    ASSERT_TRUE(ServiceHandles("XarJovSvc").RequestStop());
    g_seam.Sleep = [](DWORD) WINAPI {
        if (++pauses != 30)
            return;
        TellTool("XarJovSvc", "Stuck", "0");
        EXPECT_TRUE(Eventually([] {
            const auto status = ServiceHandles("XarJovSvc").QueryStatus();
            return status && status->dwCurrentState == SERVICE_STOPPED;
        }));
    };

    EXPECT_EQ(g_lpQelAdapter->InstallService(L""), 0);
    EXPECT_EQ(pauses, 30);
    EXPECT_THAT(Sent(IPC_CMD_PROMPT_REBOOT), IsEmpty());
    EXPECT_FALSE(ServiceHandles("XarJovSvc"));
}

TEST_F(EngineControl, OnlyTryAgainIsRetriedAndAFailedStartIsAnnounced)
{
    const struct
    {
        int answer;
        int times;
        int result;
        std::vector<DWORD> pauses;
    } cases[] = {
        {YXJOV_ERR_TRY_AGAIN, 1, 0, {1000}},
        {YXJOV_ERR_TRY_AGAIN, 2, YXJOV_ERR_TRY_AGAIN, {1000}},
        {-5, 1, -5, {}},
    };
    ASSERT_EQ(g_lpQelAdapter->StartJovService(), 0);
    for (const auto& [answer, times, result, pauses] : cases)
    {
        SkipSleeps();
        standin::ResetIpc();
        standin::FailCall("yxJovSrvStart", answer, times);

        EXPECT_EQ(g_lpQelAdapter->StartJovService(), result);
        EXPECT_EQ(SkippedSleeps(), pauses);
        EXPECT_EQ(Sent(IPC_CMD_FW_SERVICE_START_FAILED), std::vector<uint32_t>(result != 0, 0));
    }
}

TEST_F(EngineControl, StartEndsEarlyWithoutAConnectionOrWhileARebootIsDue)
{
    standin::FailCall("yxJovInitialize", -1);
    EXPECT_NE(g_lpQelAdapter->StartJovService(), 0);
    EXPECT_EQ(standin::CountCalls("yxJovSetSrvProtection"), 0u);

    AddStoppedService("yxlwf");
    AddStoppedService("yxwfp");
    Adapter::PromptReboot(1);
    standin::ForgetCalls();
    EXPECT_EQ(g_lpQelAdapter->StartJovService(), R_JOV_RIX_NEED_REBOOT);
    EXPECT_THAT(standin::Calls("yxJov"), IsEmpty());
}

TEST_F(EngineControl, EngineIsSetUpAgainAfterAStopAndAfterAnUpgrade)
{
    SetDword(REG_MISC_KEY, "ECSP", 2);
    PutFile("yxf10001.ptn", "pattern");
    const auto startAndCheck = [] {
        EXPECT_EQ(g_lpQelAdapter->StartJovService(), 0);
        g_lpQelAdapter->EnablePym(true);
        const standin::EngineSwitches engine = standin::GetEngineSwitches();
        EXPECT_EQ(engine.openContexts, 1);
        EXPECT_EQ(engine.protectionBits, 1u);
        EXPECT_NE(engine.onFirewall, nullptr);
        EXPECT_THAT(engine.patternFile, EndsWith("yxf10001.ptn"));
    };

    startAndCheck();
    EXPECT_EQ(g_lpQelAdapter->StopJovService(), 0);
    startAndCheck();
    EXPECT_EQ(g_lpQelAdapter->UninstallService(), 0);
    EXPECT_EQ(g_lpQelAdapter->InstallService(L""), 0);
    startAndCheck();
}

// An engine that refused to let the connection go still holds it: the next start takes it up again, and the next
// stop finalises it. One that restarted on its own holds none of ours, and one that has stopped holds none, whatever
// its finalise said: the start connects anew, and tells it all again. So does a start whose check of the kept
// context the engine refuses, having finalised that context first.
TEST_F(EngineControl, AConnectionThatTheEngineKeptIsTakenUpUntilItGoes)
{
    const struct
    {
        const char* world;
        bool refusedStop;
        bool restarted;
        bool refusedCheck;
        bool sameContext;
    } cases[] = {
        {"a refused stop", true, false, false, true},
        {"a refused stop, then a restart of the engine's own", true, true, false, false},
        {"a restart of the engine's own while it was connected", false, true, false, false},
        {"a refused stop, then a refused check", true, false, true, false},
    };
    for (const auto& [world, refusedStop, restarted, refusedCheck, sameContext] : cases)
    {
        SCOPED_TRACE(world);
        ASSERT_EQ(g_lpQelAdapter->StartJovService(), 0);
        const std::vector<YxJovContext> first = standin::OpenContexts();
        if (refusedStop)
        {
            standin::FailCall("yxJovFinalize", -1, 1);
            standin::FailCall("yxJovSrvStop", -1, 1);
            EXPECT_NE(g_lpQelAdapter->StopJovService(), 0);
        }
        if (restarted)
        {
            ASSERT_EQ(standin::RestartEngine(), 0);
        }
        standin::FailCall("yxJovFwIsEnabled", -1, refusedCheck);

        EXPECT_EQ(g_lpQelAdapter->StartJovService(), 0);
        EXPECT_THAT(standin::OpenContexts(), SizeIs(1));
        EXPECT_EQ(standin::OpenContexts() == first, sameContext);
        EXPECT_EQ(g_lpQelAdapter->EnableNicChangeEvent(true), 0);
        EXPECT_NE(standin::GetEngineSwitches().onFirewall, nullptr);
        standin::OnCall("yxJovSrvStop", [] { EXPECT_THAT(standin::OpenContexts(), IsEmpty()); });
        EXPECT_EQ(g_lpQelAdapter->StopJovService(), 0);
        standin::OnCall("yxJovSrvStop", {});
    }

    ASSERT_EQ(g_lpQelAdapter->StartJovService(), 0);
    standin::FailCall("yxJovFinalize", -1, 1);
    EXPECT_EQ(g_lpQelAdapter->StopJovService(), 0);
    EXPECT_EQ(g_lpQelAdapter->StartJovService(), 0);
    EXPECT_THAT(standin::OpenContexts(), SizeIs(1));
    EXPECT_NE(standin::GetEngineSwitches().onFirewall, nullptr);
}

// An engine library that cannot tell whether the engine runs. A stop that the engine obeyed ends the connection all
// the same, whatever the finalise before it said: nothing names the stopped engine's context again, and there is
// no server protection to switch until a start has connected anew.
TEST_F(EngineControl, AStopThatTheEngineObeyedEndsTheConnectionAlsoWithoutTheRunningQuery)
{
    Adapter::UnloadQelApi();
    const HiddenFile original("YxJovApi.dll");
    PutFile("YxJovApi.dll", GetFile("EngineWithoutRunningQuery.dll"));

    ASSERT_EQ(g_lpQelAdapter->StartJovService(), 0);
    standin::FailCall("yxJovFinalize", -1, 1);
    EXPECT_EQ(g_lpQelAdapter->StopJovService(), 0);
    standin::ForgetCalls();
    EXPECT_EQ(g_lpQelAdapter->EnableSrvProtection(true), 0);
    EXPECT_THAT(standin::Calls("yxJov"), IsEmpty());

    EXPECT_EQ(g_lpQelAdapter->StartJovService(), 0);
    EXPECT_EQ(standin::CountCalls("yxJovFinalize"), 0u);
    EXPECT_THAT(standin::OpenContexts(), SizeIs(1));
    EXPECT_NE(standin::GetEngineSwitches().onFirewall, nullptr);
    EXPECT_EQ(g_lpQelAdapter->StopJovService(), 0);
    Adapter::UnloadQelApi();
}

TEST_F(EngineControl, StartAndStopDeleteTheStoredRules)
{
    PutFile("YxRl00012.dat", "not the engine's");
    for (const auto operation : {&Adapter::StartJovService, &Adapter::StopJovService})
    {
        for (const char* name : {"YxRulMas.dat", "YxRulMac.dat", "YxRl0001.dat", "YxRl0002.dat"})
            PutFile(name, "rules");
        EXPECT_EQ((g_lpQelAdapter.Get()->*operation)(), 0);
        EXPECT_THAT(ListFiles(ClientPath("YxR*.dat")).value(), ElementsAre("YxRl00012.dat"));
    }
}

TEST_F(EngineControl, EveryOperationReportsAMissingLibrary)
{
    Adapter::UnloadQelApi();
    const HiddenFile missing("YxJovApi.dll");

    EXPECT_EQ(g_lpQelAdapter->InstallService(L""), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(g_lpQelAdapter->StartJovService(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(g_lpQelAdapter->StopJovService(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(g_lpQelAdapter->UninstallService(), ERROR_FILE_NOT_FOUND);
}
