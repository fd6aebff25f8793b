#include "client/libketlintcfgmanager/configure_manager.h"
#include "engine/jov_prompts.h"
#include "tests/client/xarjov/xarjovsvc/engine/install_fixture.h"

namespace
{

class Prompts : public InstallTest
{
protected:
    // The kind of client is found only once, and only a managed one takes its switches from the registry.
    static void SetUpTestSuite()
    {
        CreateKey(REG_BROM_KEY);
        KetlIntegration::GetConfigureManagerInstance();
    }

    ~Prompts() override
    {
        standin::RemoveIdleService("yxtdi");
        DeleteKey(REG_SERVICES_KEY "\\W3SVC");
    }

    static void SetIisVersion(DWORD major, DWORD minor)
    {
        SetDword(REG_SERVICES_KEY "\\W3SVC\\Parameters", "MajorVersion", major);
        SetDword(REG_SERVICES_KEY "\\W3SVC\\Parameters", "MinorVersion", minor);
    }
};

} // namespace

TEST_F(Prompts, RebootMarkIsVolatileButTheClientKeyIsNot)
{
    DeleteKey("SOFTWARE\\Corvane");
    EXPECT_FALSE(IsRebootPending());
    Adapter::PromptReboot(1);

    EXPECT_EQ(GetDword(REG_CLIENT_KEY "\\Volatile", "NeedRebootForDrivers"), 0u);
    EXPECT_THAT(Sent(IPC_CMD_PROMPT_REBOOT), ElementsAre(1));
    EXPECT_EQ(RegistryKey().Create(HKEY_LOCAL_MACHINE, REG_CLIENT_KEY "\\Volatile\\Sub"), ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_EQ(RegistryKey().Create(HKEY_LOCAL_MACHINE, REG_JOV_KEY), ERROR_SUCCESS);
}

TEST_F(Prompts, RebootPromptCanBeSwitchedOff)
{
    SetDword(REG_CLIENT_KEY "\\KetlIntegrationConfiguration", "EnablePopupAskRebootForQelDriver", 0);
    Adapter::PromptReboot(1);
    EXPECT_TRUE(IsRebootPending());
    EXPECT_THAT(standin::SentCommands(), IsEmpty());
}

TEST_F(Prompts, ConflictTakesIis70AndTheTdiDriverOnAnUnmendedWindows)
{
    const struct
    {
        WindowsVersion windows;
        DWORD iisMajor;
        DWORD iisMinor;
        bool bConflict;
    } cases[] = {
        {{6, 0, 1}, 7, 0, true},  {{6, 0, 2}, 7, 0, false}, {{6, 0, 1}, 7, 5, false},
        {{6, 0, 1}, 6, 0, false}, {{6, 3, 2}, 7, 4, true},  {WINDOWS_10, 7, 0, false},
    };
    RunOn({6, 0, 1});
    SetIisVersion(7, 0);
    EXPECT_FALSE(Adapter::CheckQELConflictIIS7());

    AddStoppedService("yxtdi");
    for (const auto& [windows, iisMajor, iisMinor, bConflict] : cases)
    {
        RunOn(windows);
        SetIisVersion(iisMajor, iisMinor);
        EXPECT_EQ(Adapter::CheckQELConflictIIS7(), bConflict) << windows.minor << ", IIS " << iisMajor << iisMinor;
    }
}

TEST_F(Prompts, IisRestartIsAskedForOnceAfterAFreshInstallation)
{
    RunOn({6, 0, 1});
    SetIisVersion(7, 0);
    AddStoppedService("yxtdi");

    EXPECT_EQ(Adapter::InstallRixDriver(), 0);
    EXPECT_EQ(Adapter::InstallRixDriver(), 0);
    EXPECT_THAT(Sent(IPC_CMD_PROMPT_RESTART_IIS), ElementsAre(0));

    RegistryKey misc;
    DWORD alert = 0;
    DWORD type = REG_DWORD;
    misc.Open(HKEY_LOCAL_MACHINE, REG_MISC_KEY);
    misc.ReadDword("AlertQELConflictIIS7", alert, &type);
    EXPECT_EQ(alert, 1u);
    EXPECT_EQ(type, DWORD{REG_NONE});
}

TEST_F(Prompts, ResourcesAreLockedAgainAfterAnExceptionByTheRequestThatSuitsThen)
{
    const auto failWhileUnlocked = [] {
        const CResourceUnlock unlocked;
        SetFeature("File_Protection_by_TESSAN", true);
        throw std::bad_alloc();
    };
    EXPECT_THROW(failWhileUnlocked(), std::bad_alloc);
    EXPECT_THAT(Sent(IPC_CMD_LOCK_RESOURCE_UNPROTECTED), ElementsAre(0));
    EXPECT_THAT(Sent(IPC_CMD_LOCK_RESOURCE), ElementsAre(1));
}
