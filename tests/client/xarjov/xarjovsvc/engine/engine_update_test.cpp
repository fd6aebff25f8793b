#include "common/file_system.h"
#include "common/text.h"
#include "tests/client/xarjov/xarjovsvc/engine/install_fixture.h"

#include <fstream>

namespace
{

const std::string DELIVERED = "temp\\jov\\";

// A running engine with the drivers 2.0.10 and the pattern 1234.
class EngineUpdate : public InstallTest
{
protected:
    EngineUpdate()
    {
        RunOn(WINDOWS_10);
        for (const JovDriver& driver : JOV_DRIVERS)
        {
            PutFile(driver.file, "2.0.10");
            PutInstalledDriver(driver.file, "2.0.10");
        }
        PutFile("yxf1234.ptn", "current");

        standin::PretendEngineRunning();
        EXPECT_EQ(g_lpQelAdapter->InitializeJov(), 0);
        EXPECT_EQ(g_lpQelAdapter->EnablePym(true), 0);
        standin::ForgetCalls();
    }

    static void PutInstalledDriver(const std::string& file, const std::string& version)
    {
        std::ofstream(jov_GetSystemDriverFolder() + file) << version;
    }

    // The version of a driver in the system's driver folder, or "" for a driver that is not there.
    static std::string InstalledDriver(const std::string& file)
    {
        std::string version;
        std::ifstream(jov_GetSystemDriverFolder() + file) >> version;
        return version;
    }

    // The version on record and the one installed, for each kind in turn.
    using Versions = std::vector<std::pair<std::string, std::string>>;
    static Versions RecordedAndInstalled()
    {
        Versions versions;
        for (const JovDriver& driver : JOV_DRIVERS)
            versions.emplace_back(GetString(REG_JOV_KEY, driver.versionValue).value_or(""),
                                  InstalledDriver(driver.file));
        return versions;
    }

    static size_t CountRuns(const std::string& start)
    {
        return std::ranges::count_if(ToolRuns(), [&](const std::string& run) { return run.starts_with(start); });
    }

    int Update(const std::string& folder = ClientPath())
    {
        standin::ResetIpc();
        return g_lpQelAdapter->UpdateComponent(folder.c_str(), &m_bRestarted);
    }

    static std::vector<uint32_t> AnnouncedPatterns()
    {
        std::vector<uint32_t> patterns;
        for (const standin::SentCommand& sent : standin::SentCommands(IPC_CMD_FW_COMPONENT_UPDATED.code))
        {
            const auto words = sent.PayloadAs<std::array<uint32_t, 4>>();
            EXPECT_THAT(words, ElementsAre(0, 0, 0, testing::_));
            patterns.push_back(words[3]);
        }
        return patterns;
    }

    // Keeps a file from being copied or moved.
    static UniqueHandle HoldOpen(const std::string& relativePath)
    {
        return UniqueHandle(
            CreateFileA(ClientPath(relativePath).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }

    // After an update that records the state as it is, in the download folder.
    void DeliverLwfDriverWhoseInstallerExitsWith(const char* exitCode)
    {
        EXPECT_EQ(Update(), 0);
        PutFile(DELIVERED + "YXLWF.sys", "2.1.0");
        TellTool("yxlwfins -i", "ExitCode", exitCode);
        standin::ResetIpc();
        ForgetToolRuns();
        standin::ForgetCalls();
    }

    bool m_bRestarted = true;

private:
    HiddenFile m_shippedDrivers[3] = {HiddenFile("YX_RIX.sys"), HiddenFile("YXLWF.sys"), HiddenFile("YXWFP.sys")};
};

} // namespace

TEST_F(EngineUpdate, NewerPatternIsLoadedWithoutARestart)
{
    SetFeature("File_Protection_by_TESSAN", true);
    for (const std::string& name : {std::string("yxf1200.ptn"), DELIVERED + "yxf1238.ptn", DELIVERED + "yxf1240.ptn"})
        PutFile(name, name);

    EXPECT_EQ(Update(), 0);
    EXPECT_FALSE(m_bRestarted);
    EXPECT_THAT(ListFiles(ClientPath("*.ptn")).value(), UnorderedElementsAre("yxf1234.ptn", "yxf1240.ptn"));
    EXPECT_EQ(ListFiles(ClientPath(DELIVERED + "*.ptn")), std::nullopt);
    EXPECT_THAT(standin::GetEngineSwitches().patternFile, EndsWith("yxf1240.ptn"));
    EXPECT_EQ(standin::CountCalls("yxJovPymUnloadPattern"), 1u);
    EXPECT_EQ(standin::CountCalls("yxJovSrvStop"), 0u);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "RIXPatternVer"), 1240u);
    EXPECT_THAT(AnnouncedPatterns(), ElementsAre(1240));
    EXPECT_THAT(Sent(IPC_CMD_LOCK_RESOURCE), ElementsAre(0, 1));
}

// The platform tries a mask on short names too, and the short name of "yxf1200.ptnsave" ends in ".PTN".
TEST_F(EngineUpdate, OnlyPatternFilesAreClearedAway)
{
    for (const std::string& name : {std::string("yxf1200.ptnsave"), DELIVERED + "yxf1238.ptnsave"})
        PutFile(name, "a copy kept by hand");
    PutFile(DELIVERED + "yxf1240.ptn", "new");

    EXPECT_EQ(Update(), 0);
    EXPECT_EQ(GetFile("yxf1240.ptn"), "new");
    EXPECT_TRUE(HasFile("yxf1200.ptnsave"));
    EXPECT_TRUE(HasFile(DELIVERED + "yxf1238.ptnsave"));
}

TEST_F(EngineUpdate, PatternThatCannotBeCopiedIsNeitherRecordedNorLostNorAnnounced)
{
    PutFile("yxf1200.ptn", "older");
    EXPECT_EQ(Update(), 0);
    PutFile(DELIVERED + "yxf1240.ptn", "new");
    const UniqueHandle busy = HoldOpen(DELIVERED + "yxf1240.ptn");

    EXPECT_EQ(Update(), 0);
    EXPECT_THAT(ListFiles(ClientPath("*.ptn")).value(), UnorderedElementsAre("yxf1200.ptn", "yxf1234.ptn"));
    EXPECT_THAT(standin::GetEngineSwitches().patternFile, EndsWith("yxf1234.ptn"));
    EXPECT_EQ(GetDword(REG_JOV_KEY, "RIXPatternVer"), 1234u);
    EXPECT_THAT(AnnouncedPatterns(), IsEmpty());
}

TEST_F(EngineUpdate, NewerDriversAreMovedInAndOnlyThoseThatArriveAreRecorded)
{
    PutFile(DELIVERED + "YXLWF.sys", "2.1.0");
    PutFile(DELIVERED + "YXWFP.sys", "2.1.0");
    PutFile(DELIVERED + "sub\\stays.txt", "");
    const UniqueHandle busy = HoldOpen(DELIVERED + "YXWFP.sys");

    EXPECT_EQ(Update(ClientPath("temp\\jov")), 0);
    EXPECT_TRUE(m_bRestarted);
    EXPECT_THAT(standin::Calls("yxJovSrv"), ElementsAre("yxJovSrvStop()", "yxJovSrvStart()"));
    EXPECT_THAT(ToolRuns(), ElementsAre(StartsWith("zandr|-ur"), StartsWith("yxlwfins|-u"), StartsWith("yxwfpins|-u"),
                                        StartsWith("yxlwfins|-i"), StartsWith("yxwfpins|-i")));
    EXPECT_TRUE(g_lpQelAdapter->IsServiceRunning());
    EXPECT_NE(standin::GetEngineSwitches().onFirewall, nullptr);
    EXPECT_THAT(Locks(), ElementsAre(0, 1));

    EXPECT_THAT(ListFiles(ClientPath(DELIVERED + "*")).value(), ElementsAre("YXWFP.sys"));
    EXPECT_TRUE(HasFile(DELIVERED + "sub\\stays.txt"));
    EXPECT_EQ(GetString(REG_JOV_KEY, "LWF-Ver"), "2.1.0");
    EXPECT_EQ(GetString(REG_JOV_KEY, "WFP-Ver"), "2.0.10");
    EXPECT_EQ(GetString(REG_JOV_KEY, "RIX-Ver"), "2.0.10");
}

TEST_F(EngineUpdate, DriversThatFailToInstallAreNeitherRecordedNorTriedTwice)
{
    DeliverLwfDriverWhoseInstallerExitsWith("5");

    EXPECT_EQ(jovUpdateJov(), JOV_E_UPDATE);
    EXPECT_EQ(std::ranges::count_if(ToolRuns(), [](const std::string& run) { return run.starts_with("yxlwfins|-i"); }),
              1);
    EXPECT_EQ(GetString(REG_JOV_KEY, "LWF-Ver"), "2.0.10");
    EXPECT_THAT(AnnouncedPatterns(), IsEmpty());
    EXPECT_THAT(Locks(), ElementsAre(0, 1, 0, 1)) << "the client folder first, then the download folder";
}

// The new drivers are installed and start with the next boot, so they are recorded. Until then no start runs an
// installer again or starts the engine.
TEST_F(EngineUpdate, DriversThatAwaitARebootAreRecordedAndNeitherInstalledAgainNorStarted)
{
    DeliverLwfDriverWhoseInstallerExitsWith("0x20010001");

    EXPECT_EQ(jovUpdateJov(), JOV_OK);
    EXPECT_EQ(g_lpQelAdapter->StartJovService(), R_JOV_RIX_NEED_REBOOT);
    EXPECT_THAT(ToolRuns(), ElementsAre(StartsWith("zandr|-ur"), StartsWith("yxlwfins|-u"), StartsWith("yxwfpins|-u"),
                                        StartsWith("yxlwfins|-i"), StartsWith("yxwfpins|-i")));
    EXPECT_THAT(standin::Calls("yxJovSrv"), ElementsAre("yxJovSrvStop()"));
    EXPECT_EQ(GetString(REG_JOV_KEY, "LWF-Ver"), "2.1.0");
    EXPECT_THAT(AnnouncedPatterns(), ElementsAre(0));
    EXPECT_THAT(Sent(IPC_CMD_PROMPT_REBOOT), ElementsAre(1));
}

// The LWF driver waits for the reboot, and the WFP installer fails: 3010 is no code of its own. Only the driver that
// is in place is recorded, and until the reboot no start installs again or starts the engine.
TEST_F(EngineUpdate, DriverThatFailsBesideOneThatAwaitsARebootKeepsItsOldVersionAndFailsTheUpdate)
{
    DeliverLwfDriverWhoseInstallerExitsWith("0x20010001");
    PutFile(DELIVERED + "YXWFP.sys", "2.1.0");
    TellTool("yxwfpins -i", "ExitCode", "3010");

    EXPECT_EQ(jovUpdateJov(), JOV_E_UPDATE);
    const Versions expected = {{"2.0.10", ""}, {"2.1.0", "2.1.0"}, {"2.0.10", ""}};
    EXPECT_EQ(RecordedAndInstalled(), expected) << "IM, LWF and WFP: recorded, installed";
    for (int start = 1; start <= 2; ++start)
    {
        SCOPED_TRACE(start);
        EXPECT_EQ(jovStartService(), JOV_E_NEED_REBOOT);
        EXPECT_EQ(jovStopService(), JOV_OK);
        EXPECT_EQ(RecordedAndInstalled(), expected);
    }
    EXPECT_EQ(CountRuns("yxlwfins|-i"), 1u);
    EXPECT_EQ(CountRuns("yxwfpins|-i"), 1u);
    EXPECT_EQ(standin::CountCalls("yxJovSrvStart"), 0u);

    ASSERT_TRUE(standin::StartIdleService("yxlwf"));
    DeleteKey(REG_CLIENT_KEY "\\Volatile");
    TellTool("yxlwfins -i", "ExitCode", "0");
    TellTool("yxwfpins -i", "ExitCode", "0");
    EXPECT_EQ(jovStartService(), JOV_OK) << "after the reboot";
    EXPECT_EQ(CountRuns("yxwfpins|-i"), 2u);
    EXPECT_EQ(RecordedAndInstalled(), (Versions{{"2.0.10", ""}, {"2.1.0", "2.1.0"}, {"2.1.0", "2.1.0"}}));
    EXPECT_EQ(jovStopService(), JOV_OK);
}

// Here the machine has to boot before any new driver can go in, so the old versions stay on record until a start
// after the reboot has installed the new ones.
TEST_F(EngineUpdate, RebootThatIsDueBeforeTheNewDriversGoInKeepsTheOldVersionsAndTheEngineStopped)
{
    RunOn(WINDOWS_XP);
    EXPECT_EQ(Update(), 0);
    PutFile(DELIVERED + "YX_RIX.sys", "2.1.0");
    TellTool("zandr -c", "ExitCode", "0x20010002");
    ForgetToolRuns();
    standin::ForgetCalls();

    EXPECT_EQ(jovUpdateJov(), JOV_OK);
    EXPECT_THAT(ToolRuns(), AllOf(Contains(StartsWith("zandr|-ur")), Not(Contains(StartsWith("zandr|-ir")))));
    EXPECT_THAT(standin::Calls("yxJovSrv"), ElementsAre("yxJovSrvStop()"));
    EXPECT_EQ(GetString(REG_JOV_KEY, "RIX-Ver"), "2.0.10");
    for (int start = 1; start <= 2; ++start)
    {
        SCOPED_TRACE(start);
        EXPECT_EQ(jovStartService(), JOV_E_NEED_REBOOT);
        EXPECT_EQ(jovStopService(), JOV_OK);
        EXPECT_EQ(GetString(REG_JOV_KEY, "RIX-Ver"), "2.0.10");
    }
    EXPECT_EQ(CountRuns("zandr|-ir"), 0u);

    TellTool("zandr -c", "ExitCode", "0");
    DeleteKey(REG_CLIENT_KEY "\\Volatile");
    EXPECT_EQ(jovStartService(), JOV_OK);
    EXPECT_EQ(CountRuns("zandr|-ir"), 1u);
    EXPECT_EQ(InstalledDriver("YX_RIX.sys"), "2.1.0");
    EXPECT_EQ(GetString(REG_JOV_KEY, "RIX-Ver"), "2.1.0");
    EXPECT_EQ(jovStopService(), JOV_OK);
}

TEST_F(EngineUpdate, DriversDeliveredIntoTheClientFolderAreNotMoved)
{
    PutFile("YXWFP.sys", "2.0.11");
    const LogCapture log;

    EXPECT_EQ(Update(ToUpper(ClientPath())), 0);
    EXPECT_TRUE(m_bRestarted);
    EXPECT_TRUE(log.Has("skip file moving"));
    EXPECT_EQ(GetString(REG_JOV_KEY, "WFP-Ver"), "2.0.11");

    EXPECT_EQ(Update(), 0);
    EXPECT_FALSE(m_bRestarted);
}

TEST_F(EngineUpdate, OnlyAHigherVersionOfThePlatformsDriversIsNew)
{
    const struct
    {
        WindowsVersion windows;
        const char* file;
        const char* installed;
        const char* offered;
        bool bNew;
    } cases[] = {
        {WINDOWS_10, "YXLWF.sys", "2.1.10", "2.1.10", false}, {WINDOWS_10, "YXLWF.sys", "2.1.10", "2.1.11", true},
        {WINDOWS_10, "YXWFP.sys", "2.1.10", "3.0.0", true},   {WINDOWS_10, "YXLWF.sys", "2.1.10", "2.0.99", false},
        {WINDOWS_10, "YXLWF.sys", "0.0.5", "9.0.0", false},   {WINDOWS_10, "YX_RIX.sys", "1.0.0", "9.0.0", false},
        {WINDOWS_XP, "YX_RIX.sys", "0.1.0", "0.2.0", true},   {WINDOWS_XP, "YXLWF.sys", "1.0.0", "9.0.0", false},
    };
    for (const auto& [windows, file, installed, offered, bNew] : cases)
    {
        RunOn(windows);
        PutInstalledDriver(file, installed);
        PutFile(DELIVERED + file, offered);

        bool available = !bNew;
        EXPECT_TRUE(g_lpQelAdapter->IsNewEngineAvailable(ClientPath(DELIVERED).c_str(), &available));
        EXPECT_EQ(available, bNew) << file << " " << installed << " to " << offered;
        Adapter::MoveAllFiles(ClientPath(DELIVERED).c_str(), nullptr, false);
    }
}

TEST_F(EngineUpdate, ListenerIsToldOfAChangeUnlessTheEventWakesTheUpdater)
{
    EXPECT_EQ(Update(), 0);
    EXPECT_THAT(AnnouncedPatterns(), ElementsAre(0));
    EXPECT_EQ(Update(), 0);
    EXPECT_THAT(AnnouncedPatterns(), IsEmpty());

    const UniqueHandle event(
        CreateEventA(nullptr, TRUE, FALSE, "Global\\XarJov_CgiOnUpdate_6C41F0B2_7E95_4D3A_8B27_90F5A1C3D864"));
    SetString(REG_JOV_KEY, "WFP-Ver", "1.0.0");
    EXPECT_EQ(Update(), R_JOV_UPDATE_SIGNALLED);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
    EXPECT_THAT(AnnouncedPatterns(), IsEmpty());

    SetString(REG_JOV_KEY, "WFP-Ver", "1.0.0");
    EXPECT_EQ(Update(), 0);
    EXPECT_THAT(AnnouncedPatterns(), SizeIs(1));
}

TEST_F(EngineUpdate, FailuresChangeNothingAndLeaveTheResourcesLocked)
{
    PutFile(DELIVERED + "yxf1240.ptn", "new");
    EXPECT_EQ(g_lpQelAdapter->UpdateComponent(nullptr, &m_bRestarted), R_JOV_RIX_BAD_UPDATE_PATH);
    EXPECT_EQ(Update(ClientPath("missing")), R_JOV_RIX_BAD_UPDATE_PATH);
    EXPECT_THAT(standin::SentCommands(), IsEmpty());

    standin::FailCall("yxJovIsInstalled", -9);
    EXPECT_EQ(Update(), -9);
    EXPECT_THAT(Locks(), ElementsAre(0, 1));
    EXPECT_FALSE(HasFile("yxf1240.ptn"));
    EXPECT_FALSE(m_bRestarted);
}

TEST_F(EngineUpdate, VersionWithoutAFolderIsTheRunningEngines)
{
    standin::SetEngineVersion({5, 8, 1300});
    JovDriverVersion version;
    EXPECT_EQ(g_lpQelAdapter->GetCurrentEngineVer(JOV_DRIVER_IM, &version, nullptr), 0);
    EXPECT_EQ(version, (JovDriverVersion{5, 8, 1300}));

    standin::FailCall("yxJovGetVersion", -1);
    EXPECT_EQ(g_lpQelAdapter->GetCurrentEngineVer(JOV_DRIVER_IM, &version, nullptr), R_JOV_RIX_GET_VERSION_FAILED);
    Adapter::UnloadQelApi();
    EXPECT_EQ(g_lpQelAdapter->GetCurrentEngineVer(JOV_DRIVER_IM, &version, nullptr), R_JOV_RIX_NO_GET_VERSION);
}
