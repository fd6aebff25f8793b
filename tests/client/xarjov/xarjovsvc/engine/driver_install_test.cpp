#include "tests/client/xarjov/xarjovsvc/engine/install_fixture.h"

#include <fstream>

using DriverInstall = InstallTest;

namespace
{

std::string Step(const std::string& start, const std::string& infName)
{
    return start + "|Software\\Corvane\\QEL\\JOV|InfNameFor" + infName;
}

} // namespace

TEST_F(DriverInstall, InstallsOnceAndRemovesFromNt6On)
{
    RunOn(WINDOWS_10);
    std::vector<size_t> runsAtEachMessage;
    standin::OnCall("XIPC_SendData", [&] { runsAtEachMessage.push_back(ToolRuns().size()); });
    EXPECT_EQ(Adapter::GetRixDriverStatus(), JOV_SERVICE_NOT_INSTALLED);

    EXPECT_EQ(Adapter::InstallRixDriver(), 0);
    EXPECT_EQ(Adapter::InstallRixDriver(), 0);
    EXPECT_EQ(Adapter::GetRixDriverStatus(), JOV_SERVICE_RUNNING);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "RIXNewInstalled"), 1u);
    EXPECT_EQ(GetDword(REG_SERVICES_KEY "\\YxLwf\\Parameters", "HookIpv6"), 1u);
    EXPECT_EQ(GetDword(REG_SERVICES_KEY "\\YxWfp\\Parameters", "HookIpv6"), 1u);
    EXPECT_EQ(GetDword(REG_QEL_JOV_KEY, "CancelDependency"), std::nullopt);

    bool bNeedReboot = false;
    EXPECT_TRUE(Adapter::UninstallRixDriver(bNeedReboot));
    EXPECT_FALSE(bNeedReboot);
    EXPECT_EQ(Adapter::GetRixDriverStatus(), JOV_SERVICE_NOT_INSTALLED);

    EXPECT_THAT(ToolRuns(),
                ElementsAre(Step("yxlwfins|-i|" + ClientPath("yxlwf.inf"), "LWF"),
                            Step("yxwfpins|-i|" + ClientPath("yxwfp.inf"), "WFP"), Step("zandr|-ur|yx_rix", "Rix"),
                            Step("yxlwfins|-u|yxlwf", "LWF"), Step("yxwfpins|-u|" + ClientPath("yxwfp.inf"), "WFP")));
    EXPECT_THAT(Locks(), ElementsAre(0, 1, 0, 1));
    EXPECT_THAT(runsAtEachMessage, ElementsAre(0, 2, 2, 2, 5)) << "the third tells of the new record";
    standin::OnCall("XIPC_SendData", {});
}

TEST_F(DriverInstall, InstallerWithoutTheMakersSignatureIsNotRun)
{
    RunOn(WINDOWS_10);
    const auto copies = UntrustedCopiesOf("yxlwfins.exe");
    const HiddenFile original("yxlwfins.exe");
    for (const auto& [kind, bytes] : copies)
    {
        SCOPED_TRACE(kind);
        PutFile("yxlwfins.exe", bytes);
        ForgetToolRuns();
        standin::ForgetCalls();
        const LogCapture log;

        EXPECT_EQ(Adapter::InstallRixDriver(), 0);
        EXPECT_THAT(ToolRuns(), ElementsAre(StartsWith("yxwfpins|-i")));
        EXPECT_EQ(Adapter::GetRixDriverStatus(), JOV_SERVICE_NOT_INSTALLED);
        EXPECT_THAT(standin::Calls("ReportEventLogEx"),
                    ElementsAre(AllOf(HasSubstr("run a program not signed by the expected issuer \"Corvane, Inc.\""),
                                      HasSubstr(ClientPath("yxlwfins.exe")))));
        EXPECT_TRUE(log.Has("Failure on checking the installer's signer err = 536876103"));
    }
}

TEST_F(DriverInstall, WindowsXpInstallsWithTheSignedFilesAndRunsTheCurrentDriver)
{
    RunOn(WINDOWS_XP);
    const std::string current = GetFile("YX_RIX.sys");
    PutFile("YX_RIX.sys.signed", "signed driver");
    PutFile("YX_RIX.cat", "current catalog");
    PutFile("YX_RIX.cat.signed", "signed catalog");

    std::vector<std::string> filesAtEachRun;
    const standin::LogServer log([&](const std::wstring& line) {
        if (line.find(L"Installation command") != line.npos)
            filesAtEachRun.push_back(GetFile("YX_RIX.cat"));
    });
    EXPECT_EQ(Adapter::InstallRixDriver(), 0);
    log.Drain();

    ASSERT_THAT(ToolRuns(),
                ElementsAre("zandr|-c", "zandr|-c", "zandr|-X1", Step("zandr|-ir|" + ClientPath("yx_rix.inf"), "Rix")));
    EXPECT_THAT(filesAtEachRun, Contains("signed catalog"));
    EXPECT_EQ(GetFile("YX_RIX.sys"), current);
    EXPECT_EQ(GetFile("YX_RIX.cat"), "current catalog");
    EXPECT_FALSE(HasFile("YX_RIX.cat.current"));
    std::string installed;
    std::ifstream(jov_GetSystemDriverFolder() + "YX_RIX.sys") >> installed;
    EXPECT_THAT(current, StartsWith(installed));
    EXPECT_EQ(Adapter::GetRixDriverStatus(), JOV_SERVICE_RUNNING);
    EXPECT_EQ(GetDword(REG_SERVICES_KEY "\\yxrix\\Parameters", "MaxSessionCount"), 65534u);
}

TEST_F(DriverInstall, OnlyAnInstallersOwnRebootCodeReachesTheCaller)
{
    const struct
    {
        WindowsVersion windows;
        const char* section;
        const char* exitCode;
        int result;
        std::vector<uint32_t> locks;
    } cases[] = {
        {WINDOWS_XP, "zandr -ir", "0xa0010400", R_JOV_RIX_NEED_REBOOT, {0, 1}},
        {WINDOWS_XP, "zandr -c", "0x20010002", R_JOV_RIX_NEED_REBOOT, {}},
        {WINDOWS_10, "yxlwfins", "0x20010001", R_JOV_RIX_NEED_REBOOT, {0, 1}},
        {WINDOWS_10, "yxlwfins", "0xa0010400", 0, {0, 1}},
    };
    TellTool("yxwfpins", "ExitCode", "0x20010001");
    for (const auto& [windows, section, exitCode, result, locks] : cases)
    {
        SCOPED_TRACE(std::string(section) + " " + exitCode);
        RunOn(windows);
        standin::ResetIpc();
        DeleteKey(REG_CLIENT_KEY "\\Volatile"); // the reboot that the case before asked for
        TellTool(section, "ExitCode", exitCode);

        EXPECT_EQ(Adapter::InstallRixDriver(), result);
        EXPECT_EQ(Locks(), locks);
        EXPECT_THAT(Sent(IPC_CMD_PROMPT_REBOOT), SizeIs(result != 0));
        EXPECT_EQ(GetDword(REG_JOV_KEY, "RIXNewInstalled").has_value(), result == 0);
    }
}

TEST_F(DriverInstall, StoppedDriverIsReinstalledUnlessItWaitsForAReboot)
{
    RunOn(WINDOWS_10);
    AddStoppedService("yxlwf");
    EXPECT_EQ(Adapter::GetRixDriverStatus(), JOV_SERVICE_NOT_INSTALLED);
    Adapter::PromptReboot(1);
    EXPECT_EQ(Adapter::InstallRixDriver(), R_JOV_RIX_NEED_REBOOT) << "the missing one goes in after the reboot";
    ASSERT_TRUE(standin::StartIdleService("yxwfp"));
    EXPECT_EQ(Adapter::GetRixDriverStatus(), JOV_SERVICE_STOPPED);

    EXPECT_EQ(Adapter::InstallRixDriver(), R_JOV_RIX_NEED_REBOOT);
    EXPECT_THAT(ToolRuns(), IsEmpty());
    EXPECT_THAT(Sent(IPC_CMD_PROMPT_REBOOT), SizeIs(1));

    DeleteKey(REG_CLIENT_KEY "\\Volatile");
    EXPECT_EQ(Adapter::InstallRixDriver(), 0);
    EXPECT_THAT(ToolRuns(), SizeIs(5));
    EXPECT_EQ(Adapter::GetRixDriverStatus(), JOV_SERVICE_RUNNING);
}

TEST_F(DriverInstall, DriverMarkedForDeletionOnWindows2000AsksForAReboot)
{
    RunOn({5, 0, 4});
    SetDword(REG_SERVICES_KEY "\\yxrix", "DeleteFlag", 1);

    EXPECT_EQ(Adapter::InstallRixDriver(), R_JOV_RIX_NEED_REBOOT);
    EXPECT_THAT(ToolRuns(), ElementsAre("zandr|-c"));
    EXPECT_THAT(Sent(IPC_CMD_PROMPT_REBOOT), ElementsAre(1));
    EXPECT_EQ(GetDword(REG_QEL_JOV_KEY, "CancelDependency"), 1u);
    EXPECT_FALSE(MachineKeyExists(REG_SERVICES_KEY "\\yxrix\\Parameters"));
}

TEST_F(DriverInstall, OldDriverIsRemovedAndAMissingInstallerEndsOnlyItsOwnStep)
{
    RunOn(WINDOWS_10);
    AddStoppedService("YX_RIX");
    const HiddenFile missing("yxlwfins.exe");
    TellTool("yxwfpins", "Output", "no room");
    TellTool("yxwfpins", "ExitCode", "5");
    const LogCapture log;

    EXPECT_EQ(Adapter::InstallRixDriver(), 0);
    EXPECT_FALSE(ServiceHandles("YX_RIX"));
    EXPECT_THAT(SkippedSleeps(), IsEmpty());
    EXPECT_TRUE(log.Has("Failure on creating process err = 2"));
    EXPECT_TRUE(log.Has("Installer executation result = [no room]"));
    EXPECT_TRUE(log.Has("ExitCode = [5]"));
}

TEST_F(DriverInstall, BothWaitsForAnOldDriverThatHangsAreBounded)
{
    EXPECT_FALSE(Adapter::RemoveDriver());

    const auto stuck = AddStuckService("YX_RIX");
    EXPECT_TRUE(Adapter::RemoveDriver());
    EXPECT_EQ(SkippedSleeps(), std::vector<DWORD>(20 + 20, 500));
}

TEST_F(DriverInstall, TemplateKeepsWhatIsNoToken)
{
    const std::pair<const char*, std::string> cases[] = {
        {"<''><CLIENT_PATH><JOV_RIX_INSTALLER><''> -c", '"' + ClientPath("zandr.exe") + "\" -c"},
        {"<client_path> <QEL_COMPONENT_LWF>", "<client_path> yxlwf"},
        {"<<''> <''>", "<<''> \""},
        {"<''> <CLIENT_PATH", "\" <CLIENT_PATH"},
        {"a<", "a<"},
    };
    for (const auto& [commandTemplate, command] : cases)
        EXPECT_EQ(Adapter::ConstructDriverInstallationCommand(commandTemplate), command);
}

TEST_F(DriverInstall, EngineKeyFollowsTheClientsSwitches)
{
    const struct
    {
        std::optional<DWORD> client;
        std::optional<DWORD> firewall;
        DWORD useTessan;
    } cases[] = {{{}, {}, 1}, {7, {}, 7}, {7, 9, 1}, {1, 0, 0}, {0, 1, 0}};

    // Only the first pass finds no AppFilter.
    SetFeature("Enable_Application_Filter", true);
    for (const auto& [client, firewall, useTessan] : cases)
    {
        if (client)
            SetDword(REG_CLIENT_KEY "\\ServiceSwitch", "EnableTessan", *client);
        if (firewall)
            SetDword(REG_JOV_KEY, "JOVUseTessan", *firewall);

        Adapter::CreateQelJovRegistryKey();
        EXPECT_EQ(GetDword(REG_QEL_JOV_KEY, "UseTessan"), useTessan);
        EXPECT_EQ(GetDword(REG_QEL_JOV_KEY, "NoTessan"), 1u);
        EXPECT_EQ(GetDword(REG_QEL_JOV_KEY, "AppFilter"), 1u);
        SetFeature("Enable_Application_Filter", false);
    }
}
