#include "client/libketlintcfgmanager/configure_callback.h"
#include "client/libketlintcfgmanager/configure_manager.h"
#include "common/mbwc.h"
#include "common/registry.h"
#include "tests/support/client_test.h"

using namespace KetlIntegration;

namespace
{

constexpr char SWITCHES_KEY[] = REG_CLIENT_KEY "\\KetlIntegrationConfiguration";

class ConfigureManager : public ClientTest
{
protected:
    ConfigureManager() { PutFile("switches.ini", "[Global Setting]\r\nEnableFirewallAlert=0\r\nEnableDLP=7\r\n"); }

    // No lasting key can be created under a volatile one.
    static void BlockSwitchesKey()
    {
        DeleteKey(REG_CLIENT_KEY);
        RegistryKey().Create(HKEY_LOCAL_MACHINE, REG_CLIENT_KEY, KEY_WRITE, REG_OPTION_VOLATILE);
    }

    const std::string m_ini = ClientPath("switches.ini");
};

} // namespace

// The first of the tests that reach the callback, since its channel, once open, is kept.
TEST_F(ConfigureManager, TrayIconCallbackKeepsOneChannelAndSendsOverAnother)
{
    standin::FailCall("XIPC_Init", 0, 1);
    EXPECT_EQ(CConfigureCallback::CallbackShowSystemTrayIcon(0), static_cast<uint32_t>(-10001));
    EXPECT_THAT(standin::SentCommands(), IsEmpty());

    EXPECT_EQ(CConfigureCallback::CallbackShowSystemTrayIcon(0), 0u);
    EXPECT_EQ(CConfigureCallback::CallbackShowSystemTrayIcon(0), 0u);
    EXPECT_EQ(standin::CountOpenIpcChannels(), 1);
    const auto command = testing::FieldsAre("UPDATE_SHOW_SYSTEM_TRAY_ICON", 1, 0x717, 4, "");
    EXPECT_THAT(standin::SentCommands(), ElementsAre(command, command));
}

TEST_F(ConfigureManager, FullClientAnswersTheDefaultsWhateverTheRegistryHolds)
{
    SetDword(SWITCHES_KEY, "EnableIPv6Listening", 0);
    SetDword(SWITCHES_KEY, "ShowWyvntAboutMenu", 1);
    const CConfigureManager& manager = GetConfigureManagerInstance();
    CreateKey(REG_BROM_KEY);
    EXPECT_EQ(&GetConfigureManagerInstance(), &manager);

    const LogCapture log;
    for (const uint32_t id : {101, 112, 119, 120, 177, 200})
        EXPECT_TRUE(manager.IsEnable(id)) << id;
    for (const uint32_t id : {100, 105, 149, 170, 201})
        EXPECT_FALSE(manager.IsEnable(id)) << id;
    EXPECT_TRUE(log.Has("KetlIntegration::CConfigureManager::IsEnable - Configure ID:[170] does not find in cache."));
}

TEST_F(ConfigureManager, ManagedAndHostedClientsAskTheRegistryEachTime)
{
    for (const char* kind : {REG_BROM_KEY, REG_HOSTED_AGENT_KEY})
    {
        SCOPED_TRACE(kind);
        DeleteKey("SOFTWARE\\Corvane");
        CreateKey(kind);
        const CConfigureManager manager;
        EXPECT_TRUE(manager.IsEnable(177));
        EXPECT_FALSE(manager.IsEnable(105));

        SetDword(SWITCHES_KEY, "EnableIPv6Listening", 0);
        SetDword(SWITCHES_KEY, "ShowWyvntAboutMenu", 2);
        SetRawValue(SWITCHES_KEY, "EnableFirewallAlert", REG_QWORD, std::string(8, '\0'));
        EXPECT_FALSE(manager.IsEnable(177));
        EXPECT_TRUE(manager.IsEnable(105));
        EXPECT_TRUE(manager.IsEnable(112)) << "an unreadable value gives the default";
        EXPECT_FALSE(manager.IsEnable(170));
    }
}

TEST_F(ConfigureManager, UpdateWritesEverySwitchAndThenRunsItsCallback)
{
    const std::wstring ini = MBWC::MBToWCString(ClientPath().c_str()) + L"\u65E5.ini";
    ASSERT_TRUE(MoveFileW(MBWC::MBToWCString(m_ini.c_str()).c_str(), ini.c_str()));
    const ScopeExit removeIni([&] { DeleteFileW(ini.c_str()); });
    SetDword(SWITCHES_KEY, "ShowWyvntAboutMenu", 1);

    const CConfigureManager manager;
    EXPECT_EQ(manager.CreateKeyFromIniA(ClientPath("\xE6\x97\xA5.ini").c_str(), false), 0);
    EXPECT_EQ(GetDword(SWITCHES_KEY, "EnableFirewallAlert"), 0u);
    EXPECT_EQ(GetDword(SWITCHES_KEY, "EnableDLP"), 7u);
    EXPECT_EQ(GetDword(SWITCHES_KEY, "ShowWyvntAboutMenu"), 0u);
    EXPECT_EQ(GetDword(SWITCHES_KEY, "RemoveHttpSchemeWhenApplyIEProxy"), 1u);
    EXPECT_THAT(standin::SentCommands(), IsEmpty());

    DeleteKey(SWITCHES_KEY);
    standin::OnCall("XIPC_SendData", [] { EXPECT_EQ(GetDword(SWITCHES_KEY, "SystemTrayIconOnOff"), 1u); });
    EXPECT_EQ(manager.CreateKeyFromIniW(ini.c_str(), true), 0);
    EXPECT_THAT(standin::SentCommands(), SizeIs(1));
}

TEST_F(ConfigureManager, UpdateGoesOnAfterAFailureAndReportsIt)
{
    const CConfigureManager manager;
    BlockSwitchesKey();
    EXPECT_EQ(manager.UpdateKeyFromIniA(m_ini.c_str(), true), -10005);
    EXPECT_THAT(standin::SentCommands(), IsEmpty());

    // Each log line asks the clock, which lets us lift the block a few switches into the run.
    static int linesLeft;
    linesLeft = 50;
    g_seam.Now = [] {
        if (--linesLeft == 0)
            DeleteKey("SOFTWARE\\Corvane");
        return int64_t{0};
    };
    EXPECT_EQ(manager.UpdateKeyFromIniA(m_ini.c_str(), false), -10005);
    EXPECT_EQ(GetDword(SWITCHES_KEY, "ShowWyvntPlugInManagerButton"), std::nullopt);
    EXPECT_EQ(GetDword(SWITCHES_KEY, "RemoveHttpSchemeWhenApplyIEProxy"), 1u);
}

TEST_F(ConfigureManager, BadArgumentsHaveTheirCodesAndWriteNothing)
{
    CConfigureManager manager;
    uint32_t value = 9;
    EXPECT_EQ(manager.GetRegistryValueInteger(nullptr, value), -10002);
    EXPECT_EQ(manager.GetRegistryValueInteger(L"", value), -10003);
    EXPECT_EQ(manager.SetRegistryValueInteger(nullptr, 1), -10002);
    EXPECT_EQ(manager.SetRegistryValueInteger(L"", 1), -10003);
    EXPECT_EQ(manager.UpdateKeyFromIniW(nullptr, false), -10002);
    EXPECT_EQ(manager.UpdateKeyFromIniA("", false), -10003);
    EXPECT_EQ(manager.UpdateKeyFromIniA("\xFF.ini", false), -10008);
    manager.DeInitialize();
    EXPECT_EQ(manager.UpdateKeyFromIniA(m_ini.c_str(), false), -10001);

    EXPECT_EQ(manager.GetRegistryValueInteger(L"EnableDLP", value), -10005);
    CreateKey(SWITCHES_KEY);
    EXPECT_EQ(manager.GetRegistryValueInteger(L"EnableDLP", value), -10006);
    EXPECT_EQ(value, 9u);
}
