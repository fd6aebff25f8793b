#include "base/jov_result.h"
#include "client/libdigitalsignature/issuer_check.h"
#include "engine/jov_enginecallbacks.h"
#include "engine/jov_xarjovrixadapter.h"
#include "tests/support/service_fixture.h"

#include <future>

using standin::CountCalls;
using standin::FailCall;
using standin::GetEngineSwitches;

namespace
{

constexpr char LIBRARY[] = "YxJovApi.dll";
constexpr int MISSING = R_JOV_RIX_ENTRY_POINT_MISSING;
constexpr int ENGINE_ERROR = -10099;

bool IsLibraryLoaded()
{
    return GetModuleHandleA(LIBRARY) != nullptr;
}

class EngineTest : public InstalledServiceTest
{
protected:
    int AskEnabled()
    {
        uint32_t enabled = 0;
        return adapter.IsJovEnabled(&enabled);
    }

    CXarJovRixAdapter& adapter = *g_lpQelAdapter.Get();
};

class Binding : public EngineTest
{
protected:
    // `loadError` is what loading on demand gives: 0 for a library that loads but lacks the entry points.
    void ExpectEveryOperationToFail(int loadError)
    {
        uint32_t word = 0;
        uint16_t number = 0;
        uint16_t set = 1;
        SXAR_JOV_RULESET header{};
        std::vector<SXAR_JOV_RULE> rules(1);

        const int onDemand = loadError ? loadError : MISSING;
        EXPECT_EQ(AskEnabled(), onDemand);
        EXPECT_EQ(adapter.GetServiceStatus(&word), onDemand);
        EXPECT_EQ(adapter.EnableIds(true), onDemand);
        EXPECT_EQ(adapter.EnableIpChangeEvent(true), onDemand);
        EXPECT_EQ(adapter.EnableNicChangeEvent(true), onDemand);
        EXPECT_EQ(adapter.EnableJov(true, false), onDemand);
        EXPECT_EQ(GetDword(REG_JOV_KEY, "JOVStatus"), std::nullopt);
        EXPECT_EQ(adapter.EnableSrvProtection(true), loadError);

        EXPECT_EQ(adapter.InitializeJov(), -40053);
        EXPECT_EQ(adapter.FinalizeJov(), -40054);
        EXPECT_EQ(adapter.EnablePym(true), -40056);
        EXPECT_EQ(adapter.GetQelAdaperInfo(nullptr, &word), -40070);
        EXPECT_EQ(adapter.GetTDIVersion(&number, &number, &number), -40073);
        EXPECT_EQ(adapter.AddPymExceptionRuleEx(&rules[0]), -40081);
        EXPECT_EQ(adapter.SetNetworkQuarantine(true), -40082);
        EXPECT_EQ(adapter.GetNetworkQuarantine(&word), -40083);
        EXPECT_EQ(adapter.SetLogEvent(), MISSING);
        EXPECT_EQ(adapter.AddRuleSetToRix(&header, &rules), MISSING);
        EXPECT_EQ(adapter.ActivateRuleSet(&g_sRuleSetIndex), MISSING);
        EXPECT_EQ(adapter.ChangeDefaultActionInAnchor(1, true), MISSING);
        EXPECT_EQ(adapter.GetRule(1, 1, &rules[0]), MISSING);
        EXPECT_EQ(adapter.RemoveRuleSet(&set), MISSING);
        CXarJovRixAdapter::ForgetEngineState();
    }
};

TEST_F(Binding, LoadsOnceForAllAdaptersAndAgainOnDemand)
{
    uint32_t channels = 7;
    const CXarJovRixAdapter queryOnly(true, &channels);
    EXPECT_EQ(channels, 0u);

    EXPECT_EQ(CXarJovRixAdapter::UnloadQelApi(), 0u);
    EXPECT_FALSE(IsLibraryLoaded());
    EXPECT_EQ(CXarJovRixAdapter::UnloadQelApi(), 0u);
    EXPECT_EQ(adapter.FinalizeJov(), -40054);

    EXPECT_EQ(AskEnabled(), 0);
    EXPECT_TRUE(IsLibraryLoaded());
}

TEST_F(Binding, AMissingUnsignedOrIncompleteLibraryGivesEachOperationItsCode)
{
    CreateKey(REG_JOV_KEY);
    CXarJovRixAdapter::UnloadQelApi();
    const HiddenFile hidden(LIBRARY);
    ExpectEveryOperationToFail(ERROR_FILE_NOT_FOUND);

    PutFile(LIBRARY, GetFile("libVantok.dll"));
    ExpectEveryOperationToFail(ERROR_FAILED_ISSUER_CHECK);
    EXPECT_THAT(standin::Calls("ReportEventLogEx"),
                AllOf(Not(IsEmpty()), testing::Each(HasSubstr("try again (" + ClientPath(LIBRARY) + ")."))));

    PutFile(LIBRARY, GetFile("IncompleteEngine.dll"));
    ExpectEveryOperationToFail(0);
    EXPECT_EQ(CXarJovRixAdapter::UnloadQelApi(), 0u);
}

TEST_F(Binding, AnUnloadWaitsForACallThatItselfCallsBackIn)
{
    static std::atomic<bool> unloadIsWaiting;
    unloadIsWaiting = false;
    g_seam.WaitForSingleObject = [](HANDLE object, DWORD) WINAPI {
        unloadIsWaiting = true;
        return WaitForSingleObject(object, INFINITE);
    };

    std::future<DWORD> unload;
    standin::OnCall("yxJovFwIsEnabled", [&] {
        unload = std::async(std::launch::async, CXarJovRixAdapter::UnloadQelApi);
        EXPECT_TRUE(Eventually([] { return unloadIsWaiting.load(); }));
        EXPECT_EQ(adapter.FinalizeJov(), -40054);
        EXPECT_TRUE(IsLibraryLoaded());
    });
    EXPECT_EQ(AskEnabled(), 0);
    EXPECT_EQ(unload.get(), 0u);
    EXPECT_FALSE(IsLibraryLoaded());
}

TEST_F(Binding, ACallerThatWasTerminatedOnlyKeepsTheLibraryLoaded)
{
    std::atomic<bool> inside = false;
    standin::OnCall("yxJovFwIsEnabled", [&] {
        inside = true;
        Sleep(INFINITE);
    });
    CXarJovThread caller;
    ASSERT_TRUE(caller.Start("caller", [&] { AskEnabled(); }));
    ASSERT_TRUE(Eventually([&] { return inside.load(); }));
    caller.Terminate();
    standin::OnCall("yxJovFwIsEnabled", {});

    g_seam.WaitForSingleObject = [](HANDLE, DWORD) WINAPI -> DWORD { return WAIT_TIMEOUT; };
    EXPECT_EQ(CXarJovRixAdapter::UnloadQelApi(), DWORD{ERROR_BUSY});
    EXPECT_EQ(AskEnabled(), 0);
    EXPECT_EQ(CXarJovRixAdapter::UnloadQelApi(), 0u);

    EXPECT_TRUE(FreeLibrary(GetModuleHandleA(LIBRARY)));
    EXPECT_FALSE(IsLibraryLoaded());
}

TEST_F(EngineTest, TheApplicationFilterIsSetUpOnlyBeforeWindows8)
{
    SetDword(REG_JOV_KEY, "JOVNFCTimeout", 45);
    EXPECT_EQ(adapter.InitializeJov(), 0);
    EXPECT_EQ(GetEngineSwitches().appFilterTimeout, 45u);
    EXPECT_EQ(GetEngineSwitches().onApplication, &QelApfCallback);

    FailCall("yxJovApfInitialize", ENGINE_ERROR);
    EXPECT_EQ(adapter.InitializeJov(), -40072);
    PretendWindows(WINDOWS_10);
    EXPECT_EQ(adapter.InitializeJov(), 0);
    FailCall("yxJovApfEnableEvent", ENGINE_ERROR);
    EXPECT_EQ(adapter.InitializeJov(), -40072);
}

TEST_F(EngineTest, TheLogLevelChoosesTheEventsOncePerConnection)
{
    for (const auto& [level, mask] : {std::pair<DWORD, uint32_t>{5, 0x7E78}, {2, 0x6}, {7, 0x7E7E}, {0, 0}})
    {
        SetDword(REG_JOV_KEY, "LogLevel", level);
        standin::ForgetCalls();
        EXPECT_EQ(adapter.InitializeJov(), 0);
        EXPECT_EQ(adapter.SetLogEvent(), 0);
        EXPECT_EQ(GetEngineSwitches().eventMask, mask);
        EXPECT_EQ(GetEngineSwitches().onVirus, mask ? &QelPymCallBack : nullptr);
        EXPECT_EQ(CountCalls("yxJovIdsEnableEvent"), mask ? 1u : 0u);
        EXPECT_EQ(adapter.FinalizeJov(), 0);
    }
}

TEST_F(EngineTest, AConnectionAfterARefusedOneStillGetsItsCallbacks)
{
    FailCall("yxJovInitialize", ENGINE_ERROR, 1);
    FailCall("yxJovFwSetEvent", ENGINE_ERROR, 1);
    EXPECT_EQ(adapter.InitializeJov(), -40052);
    EXPECT_EQ(adapter.InitializeJov(), 0);
    EXPECT_EQ(GetEngineSwitches().onFirewall, &QelFwCallBack);
}

class Connected : public EngineTest
{
protected:
    Connected()
    {
        CreateKey(REG_JOV_KEY);
        EXPECT_EQ(adapter.InitializeJov(), 0);
    }
};

TEST_F(Connected, SwitchingTheFirewallTakesItsCompanionsAlong)
{
    adapter.EnableIds(true);
    adapter.EnableLocChangeEvent(true);
    EXPECT_EQ(adapter.EnableJov(true, false), 0);
    standin::EngineSwitches engine = GetEngineSwitches();
    EXPECT_TRUE(engine.filtering && engine.virusScan && engine.idsBits && engine.onAddressChange);
    EXPECT_EQ(engine.onAdapterChange, &CbNicChange);
    EXPECT_EQ(engine.onLocationChange, nullptr);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "JOVStatus"), 1u);

    g_bEnabledJOVForPolicy = g_bEnabledJOVForOpp = true;
    EXPECT_EQ(adapter.EnableJov(false, false), 0);
    engine = GetEngineSwitches();
    EXPECT_FALSE(engine.filtering || engine.virusScan || engine.idsBits || engine.onAdapterChange);
    EXPECT_FALSE(g_bEnabledJOVForPolicy || g_bEnabledJOVForOpp);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "JOVStatus"), 0u);
}

TEST_F(Connected, ARefusedSwitchIsReportedAfterTheRemainingSteps)
{
    FailCall("yxJovFwEnable", ENGINE_ERROR);
    EXPECT_EQ(adapter.EnableJov(true, false), ENGINE_ERROR);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "JOVStatus"), std::nullopt);
    EXPECT_EQ(GetEngineSwitches().onAdapterChange, &CbNicChange);
}

TEST_F(Connected, EachIdsSettingClearsItsBit)
{
    uint32_t expected = 0xFFFEEFFF;
    for (const auto& [value, bit] : {std::pair{"IDSDisableSynFlood", 0x1u},
                                     {"IDSDisableLandAttack", 0x2u},
                                     {"IDSDisableKAWICMP", 0x4u},
                                     {"IDSDisableBigFragment", 0x100u}})
    {
        for (const DWORD setting : {2, 1})
        {
            SetDword(REG_JOV_KEY, value, setting);
            expected &= setting == 1 ? ~bit : ~0u;
            EXPECT_EQ(adapter.EnableIds(true), 0);
            EXPECT_EQ(GetEngineSwitches().idsBits, expected) << value;
        }
    }
}

TEST_F(Connected, APatternIsLoadedWhenTheEngineDoesNotHaveIt)
{
    const auto loadsOfEnabling = [&](int expectedResult = 0) {
        standin::ForgetCalls();
        EXPECT_EQ(adapter.EnablePym(true), expectedResult);
        return CountCalls("yxJovPymLoadPattern");
    };
    EXPECT_EQ(loadsOfEnabling(-40066), 0u);

    PutFile("yxf00100.ptn", "pattern");
    FailCall("yxJovPymLoadPattern", ENGINE_ERROR, 1);
    EXPECT_EQ(loadsOfEnabling(-40067), 1u);
    EXPECT_EQ(loadsOfEnabling(), 1u);
    EXPECT_EQ(loadsOfEnabling(), 0u);

    PutFile("yxf00101.ptn", "pattern");
    EXPECT_EQ(loadsOfEnabling(), 1u);
    EXPECT_THAT(GetEngineSwitches().patternFile, EndsWith("yxf00101.ptn"));

    EXPECT_EQ(adapter.EnablePym(false), 0);
    EXPECT_EQ(loadsOfEnabling(), 1u);
    CXarJovRixAdapter::ForgetEngineState();
    EXPECT_EQ(loadsOfEnabling(), 1u);
}

TEST_F(Connected, EachFailingStepOfVirusScanningHasItsCode)
{
    for (const auto& [function, code] : {std::pair{"yxJovPymEnable", -40065},
                                         {"yxJovPymUnloadPattern", -40068},
                                         {"yxJovPymIsEnabled", -40069},
                                         {"yxJovGetVersion", ENGINE_ERROR}})
    {
        FailCall(function, ENGINE_ERROR, 1);
        EXPECT_EQ(adapter.EnablePym(false), code) << function;
    }
}

TEST_F(Connected, ThePatternNumberComesFromTheEngineOrElseThePolicyLibrary)
{
    char file[MAX_PATH] = "stale";
    EXPECT_EQ(adapter.GetCurrentPatternVer(nullptr, file, sizeof file), 0u);
    EXPECT_STREQ(file, "");

    PutFile("update\\yxf1625.ptn", "pattern");
    FailCall("yxJovPymGetLastPattern", YXJOV_ERR_FILE_NOT_FOUND, 1);
    EXPECT_EQ(adapter.GetCurrentPatternVer(ClientPath("update\\").c_str(), file, sizeof file), 1625u);

    PutFile("yxf12345.ptn", "pattern");
    EXPECT_EQ(adapter.GetCurrentPatternVer(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(adapter.GetCurrentPatternVer(nullptr, file, 8), 0u);
    EXPECT_TRUE(adapter.WriteRIXPatternToReg());
    EXPECT_EQ(GetDword(REG_JOV_KEY, "RIXPatternVer"), 12345u);
}

TEST_F(EngineTest, ProtectionNeedsAConnection)
{
    EXPECT_EQ(adapter.EnableSrvProtection(true), 0);
    EXPECT_EQ(GetEngineSwitches().protectionBits, 0u);

    adapter.InitializeJov();
    for (const bool on : {true, false})
    {
        EXPECT_EQ(adapter.EnableSrvProtection(on), 0);
        EXPECT_EQ(GetEngineSwitches().protectionBits, on ? 1u : 0u);
    }
}

TEST_F(Connected, QuarantineIsSwitchedOnlyWhereTheEngineSupportsIt)
{
    uint32_t state = 0;
    EXPECT_EQ(adapter.SetNetworkQuarantine(true), 0);
    EXPECT_EQ(adapter.GetNetworkQuarantine(&state), 0);
    EXPECT_EQ(state, 1u);

    standin::SetQuarantineSupported(false);
    EXPECT_EQ(adapter.SetNetworkQuarantine(false), -40082);
    EXPECT_EQ(adapter.GetNetworkQuarantine(&state), -40083);
    EXPECT_TRUE(GetEngineSwitches().quarantine);
}

TEST_F(ServiceTest, AnEngineWithoutItsDriversIsNotRunning)
{
    standin::PretendEngineRunning();
    uint32_t status = 0;
    FailCall("yxJovIsInstalled", ENGINE_ERROR, 1);
    EXPECT_EQ(g_lpQelAdapter->GetServiceStatus(&status), ENGINE_ERROR);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(g_lpQelAdapter->GetServiceStatus(&status), 0);
    EXPECT_EQ(status, 256u);
}

TEST_F(Connected, ReadsTheTdiVersion)
{
    standin::SetTdiVersion({5, 82, 1063});
    uint16_t version[3] = {};
    EXPECT_EQ(adapter.GetTDIVersion(&version[0], &version[1], &version[2]), 0);
    EXPECT_THAT(version, ElementsAre(5, 82, 1063));
}

TEST_F(EngineTest, SetNicInfoNoticesOnlyAChangedCountUnlessForced)
{
    standin::SetAdapters({{{"192.0.2.10"}}});
    EXPECT_EQ(adapter.SetNicInfo(JOV_NIC_CHANGED, false), -1);
    EXPECT_EQ(adapter.SetNicInfo(JOV_NIC_CHANGED, false), -1001);
    EXPECT_EQ(adapter.SetNicInfo(JOV_NIC_LOCATION_CHANGED, true), 0);

    standin::SetAdapters({});
    EXPECT_EQ(adapter.SetNicInfo(JOV_NIC_CHANGED, true), -1001);
    standin::SetAdapters({{{"192.0.2.11"}}});
    EXPECT_EQ(adapter.SetNicInfo(JOV_NIC_CHANGED, false), -1);
}

} // namespace
