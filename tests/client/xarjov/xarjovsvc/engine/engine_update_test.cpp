#include "common/file_system.h"
#include "common/text.h"
#include "engine/jov_prompts.h"
#include "standins/tool/tool_control.h"
#include "tests/client/xarjov/xarjovsvc/engine/install_fixture.h"

#include <fstream>
#include <memory>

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

// A delivered driver that another program holds cannot be moved into the client folder, and the installer puts the old
// one in again: the update fails, and the next one, with the file free, takes the new driver in.
TEST_F(EngineUpdate, DeliveredDriverThatAnotherProgramHoldsFailsTheUpdateUntilItIsFree)
{
    DeliverLwfDriverWhoseInstallerExitsWith("0");
    {
        // Read, it is seen to be newer.
        const UniqueHandle held(CreateFileA(ClientPath(DELIVERED + "YXLWF.sys").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(jovUpdateJov(), JOV_E_UPDATE);
        EXPECT_EQ(GetString(REG_JOV_KEY, "LWF-Ver"), "2.0.10");
        EXPECT_THAT(AnnouncedPatterns(), IsEmpty());
    }
    EXPECT_EQ(jovUpdateJov(), JOV_OK);
    EXPECT_EQ(InstalledDriver("YXLWF.sys"), "2.1.0");
    EXPECT_EQ(GetString(REG_JOV_KEY, "LWF-Ver"), "2.1.0");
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

// A driver that is there and tells no version is not the one that it replaced. One that is not there keeps its record.
TEST_F(EngineUpdate, InstalledDriverWithoutAVersionIsRecordedAsNone)
{
    EXPECT_EQ(Update(), 0);
    PutFile("YXLWF.sys", "no version");
    TellTool("yxwfpins -i", "ExitCode", "1603");
    DeleteFileA((jov_GetSystemDriverFolder() + "YXWFP.sys").c_str());
    standin::ResetIpc();
    const LogCapture log;

    EXPECT_EQ(jovStartService(), JOV_OK);
    EXPECT_EQ(InstalledDriver("YXLWF.sys"), "no");
    EXPECT_EQ(GetString(REG_JOV_KEY, "LWF-Ver"), "0.0.0");
    EXPECT_EQ(GetString(REG_JOV_KEY, "WFP-Ver"), "2.0.10");
    EXPECT_TRUE(log.Has("The version of the LWF driver under [" + jov_GetSystemDriverFolder() +
                        "] cannot be read, it is recorded as [0.0.0]"));
    EXPECT_THAT(AnnouncedPatterns(), ElementsAre(0));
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

namespace
{

// A driver's installer under the stand-in tool: the tool's section for the run that installs, and the exit code with
// which that run asks for a reboot.
struct Installer
{
    const char* program;
    const char* installation;
    const char* rebootCode; // none for the WFP installer
};
constexpr Installer LWF_INSTALLER{"yxlwfins.exe", "yxlwfins -i", "0x20010001"};
constexpr Installer WFP_INSTALLER{"yxwfpins.exe", "yxwfpins -i", nullptr};
constexpr Installer ENVIRONMENT_CHECK{"zandr.exe", "zandr -c", "0x20010002"};
constexpr Installer IM_INSTALLER{"zandr.exe", "zandr -ir", "0xa0010400"};

// What an installer answers besides an exit code. A missing one runs neither for the removal nor the installation; an
// exit code is that of the installation, the removal answering 0.
constexpr char REBOOT[] = "reboot";
constexpr char MISSING[] = "missing";

// The answer of a start, the installer runs that it makes ("name option", in turn), and whether it sent 0x201.
struct Start
{
    int answer;
    std::string runs;
    bool bAnnounced;
};

// The drivers of the platform in turn: "new" when the delivered one is installed and recorded, "old" when the one
// before it still is, "gone" when none is installed and the one before it stays recorded.
struct Row
{
    const char* first; // the answers of the platform's two installers
    const char* second;
    int update; // jovUpdateJov
    std::string drivers;
    bool bAnnounced;
    bool bReboot; // asked for, and marked as due
    Start later;  // each of the two starts that follow
    Start afterReboot;
    std::string driversAfterReboot;
};

const std::string OLD = "2.0.10";
const std::string NEW = "2.1.0";

std::string Joined(const std::vector<std::string>& texts, const char* separator)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : separator) + text;
    return joined;
}

// Each row starts from the drivers 2.0.10, installed, running and recorded, and delivers 2.1.0.
class InstallerAnswers : public EngineUpdate
{
protected:
    void Check(const WindowsVersion& windows, const Installer (&installers)[2], std::span<const Row> rows)
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(installers[0].installation) + " " + row.first + ", " + installers[1].installation +
                         " " + row.second);
            SetUpOldDrivers(windows);
            const char* answers[] = {row.first, row.second};
            std::vector<std::unique_ptr<HiddenFile>> hidden;
            for (size_t i = 0; i < std::size(answers); ++i)
            {
                if (answers[i] == std::string(MISSING) && HasFile(installers[i].program))
                    hidden.push_back(std::make_unique<HiddenFile>(installers[i].program));
                else if (answers[i] != std::string(MISSING))
                    TellTool(installers[i].installation, "ExitCode",
                             answers[i] == std::string(REBOOT) ? installers[i].rebootCode : answers[i]);
            }
            for (const JovDriver* driver : PlatformDrivers())
                PutFile(DELIVERED + driver->file, NEW);

            standin::ResetIpc();
            EXPECT_EQ(jovUpdateJov(), row.update);
            EXPECT_EQ(DriverStates(), row.drivers);
            EXPECT_EQ(AnnouncedPatterns().empty(), !row.bAnnounced);
            EXPECT_EQ(Sent(IPC_CMD_PROMPT_REBOOT).size(), row.bReboot ? 1u : 0u);
            EXPECT_EQ(IsRebootPending(), row.bReboot);
            for (int start = 1; start <= 2; ++start)
                ExpectStart(row.later, "later start " + std::to_string(start));

            // The boot starts the drivers that wait for it, and an installer that asked for it asks no more.
            DeleteKey(REG_CLIENT_KEY "\\Volatile");
            for (const JovDriver* driver : PlatformDrivers())
                EXPECT_TRUE(!ServiceHandles(driver->service) || standin::StartIdleService(driver->service));
            for (size_t i = 0; i < std::size(answers); ++i)
            {
                if (answers[i] == std::string(REBOOT))
                    TellTool(installers[i].installation, "ExitCode", "0");
            }
            ExpectStart(row.afterReboot, "start after the reboot");
            EXPECT_EQ(DriverStates(), row.driversAfterReboot);
        }
    }

private:
    static std::vector<const JovDriver*> PlatformDrivers()
    {
        std::vector<const JovDriver*> drivers;
        for (const JovDriver& driver : JOV_DRIVERS)
        {
            if (driver.platform == g_dwOperationSystemID)
                drivers.push_back(&driver);
        }
        return drivers;
    }

    void SetUpOldDrivers(const WindowsVersion& windows)
    {
        DeleteFileA(ClientPath(standin::TOOL_SCRIPT).c_str());
        DeleteKey(REG_CLIENT_KEY "\\Volatile");
        RunOn(windows);
        RemoveDrivers();
        Adapter::MoveAllFiles(ClientPath(DELIVERED).c_str(), nullptr, false);
        for (const JovDriver& driver : JOV_DRIVERS)
            PutFile(driver.file, OLD);
        EXPECT_EQ(Adapter::InstallRixDriver(), 0);
        EXPECT_EQ(Update(), 0);
        ASSERT_EQ(DriverStates(), PlatformDrivers().size() == 1 ? "old" : "old old");
    }

    static std::string DriverStates()
    {
        std::vector<std::string> states;
        for (const JovDriver* driver : PlatformDrivers())
        {
            const std::string installed = InstalledDriver(driver->file);
            const std::string recorded = GetString(REG_JOV_KEY, driver->versionValue).value_or("none");
            if (installed == recorded && (installed == NEW || installed == OLD))
                states.push_back(installed == NEW ? "new" : "old");
            else if (installed.empty() && recorded == OLD)
                states.push_back("gone");
            else
                states.push_back(std::string(driver->name) + " recorded " + recorded + ", installed " + installed);
        }
        return Joined(states, " ");
    }

    static std::string ShortRuns()
    {
        std::vector<std::string> runs;
        for (const std::string& run : ToolRuns())
        {
            const std::vector<std::string_view> parts = SplitText(run, '|');
            runs.push_back(std::string(parts.at(0)) + " " + std::string(parts.size() > 1 ? parts[1] : ""));
        }
        return Joined(runs, ", ");
    }

    void ExpectStart(const Start& expected, const std::string& which)
    {
        SCOPED_TRACE(which);
        standin::ResetIpc();
        ForgetToolRuns();
        EXPECT_EQ(jovStartService(), expected.answer);
        EXPECT_EQ(ShortRuns(), expected.runs);
        EXPECT_EQ(AnnouncedPatterns().empty(), !expected.bAnnounced);
        EXPECT_EQ(jovStopService(), JOV_OK);
    }
};

} // namespace

// An installer that is missing or fails leaves its driver out, and the update fails; only its own code asks for a
// reboot. While the reboot is due no installer runs, and the record follows the files throughout.
TEST_F(InstallerAnswers, OnWindowsNt6OrLater)
{
    constexpr int FAILED = JOV_E_UPDATE;
    constexpr int WAITS = JOV_E_NEED_REBOOT;
    const std::string reinstall = "yxlwfins -i, yxwfpins -i";
    const std::string updateLwf = "zandr -ur, yxlwfins -u, yxlwfins -i";
    const std::string updateWfp = "zandr -ur, yxwfpins -u, yxwfpins -i";
    const Row rows[] = {
        {"0", "0", JOV_OK, "new new", true, false, {0, "", false}, {0, "", false}, "new new"},
        {"0", "3010", FAILED, "new gone", true, false, {0, reinstall, false}, {0, reinstall, false}, "new gone"},
        {"0", "1603", FAILED, "new gone", true, false, {0, reinstall, false}, {0, reinstall, false}, "new gone"},
        {"0", MISSING, FAILED, "new old", true, false, {0, updateLwf, false}, {0, updateLwf, false}, "new old"},
        {REBOOT, "0", JOV_OK, "new new", true, true, {WAITS, "", false}, {0, "", false}, "new new"},
        {REBOOT, "3010", FAILED, "new gone", true, true, {WAITS, "", false}, {0, reinstall, false}, "new gone"},
        {REBOOT, "1603", FAILED, "new gone", true, true, {WAITS, "", false}, {0, reinstall, false}, "new gone"},
        {REBOOT, MISSING, FAILED, "new old", true, true, {WAITS, "", false}, {0, updateLwf, false}, "new old"},
        {"3010", "0", FAILED, "gone new", true, false, {0, reinstall, false}, {0, reinstall, false}, "gone new"},
        {"3010", "3010", FAILED, "gone gone", false, false, {0, reinstall, false}, {0, reinstall, false}, "gone gone"},
        {"3010", "1603", FAILED, "gone gone", false, false, {0, reinstall, false}, {0, reinstall, false}, "gone gone"},
        {"3010",
         MISSING,
         FAILED,
         "gone old",
         false,
         false,
         {0, updateLwf + ", yxlwfins -i", false},
         {0, updateLwf + ", yxlwfins -i", false},
         "gone old"},
        {"1603", "0", FAILED, "gone new", true, false, {0, reinstall, false}, {0, reinstall, false}, "gone new"},
        {"1603", "3010", FAILED, "gone gone", false, false, {0, reinstall, false}, {0, reinstall, false}, "gone gone"},
        {"1603", "1603", FAILED, "gone gone", false, false, {0, reinstall, false}, {0, reinstall, false}, "gone gone"},
        {"1603",
         MISSING,
         FAILED,
         "gone old",
         false,
         false,
         {0, updateLwf + ", yxlwfins -i", false},
         {0, updateLwf + ", yxlwfins -i", false},
         "gone old"},
        {MISSING, "0", FAILED, "old new", true, false, {0, updateWfp, false}, {0, updateWfp, false}, "old new"},
        {MISSING,
         "3010",
         FAILED,
         "old gone",
         false,
         false,
         {0, updateWfp + ", yxwfpins -i", false},
         {0, updateWfp + ", yxwfpins -i", false},
         "old gone"},
        {MISSING,
         "1603",
         FAILED,
         "old gone",
         false,
         false,
         {0, updateWfp + ", yxwfpins -i", false},
         {0, updateWfp + ", yxwfpins -i", false},
         "old gone"},
        {MISSING,
         MISSING,
         FAILED,
         "old old",
         false,
         false,
         {0, "zandr -ur", false},
         {0, "zandr -ur", false},
         "old old"},
    };
    Check(WINDOWS_10, {LWF_INSTALLER, WFP_INSTALLER}, rows);
}

// The environment check and the intermediate driver's installer are one program.
TEST_F(InstallerAnswers, OnWindowsXp)
{
    constexpr int FAILED = JOV_E_UPDATE;
    constexpr int WAITS = JOV_E_NEED_REBOOT;
    const std::string install = "zandr -c, zandr -c, zandr -X1, zandr -ir";
    const Row rows[] = {
        {"0", "0", JOV_OK, "new", true, false, {0, "zandr -c", false}, {0, "zandr -c", false}, "new"},
        {REBOOT, "0", JOV_OK, "gone", false, true, {WAITS, "", false}, {0, install, true}, "new"},
        {"3010", "0", JOV_OK, "new", true, false, {0, "zandr -c", false}, {0, "zandr -c", false}, "new"},
        {"1603", "0", JOV_OK, "new", true, false, {0, "zandr -c", false}, {0, "zandr -c", false}, "new"},
        {"0", REBOOT, JOV_OK, "new", true, true, {WAITS, "", false}, {0, "zandr -c", false}, "new"},
        {"0", "3010", FAILED, "gone", false, false, {0, install, false}, {0, install, false}, "gone"},
        {"0", "1603", FAILED, "gone", false, false, {0, install, false}, {0, install, false}, "gone"},
        {MISSING, MISSING, FAILED, "old", false, false, {0, "", false}, {0, "", false}, "old"},
    };
    Check(WINDOWS_XP, {ENVIRONMENT_CHECK, IM_INSTALLER}, rows);
}
