/*
 * Runs the setup functions of the proxy library against the test client's registry and files and
 * reads back what they wrote. The fixture pretends Windows 10 and puts a script into the proxy
 * folder. A test then seeds values, files or blocked keys, calls the setup, an upgrade procedure
 * or a white list function, and looks at the keys under YXPROXY and KESTOR. Seeding has to come
 * before the call, since the setup takes over values that it finds. The white list tests use the
 * same fixture under a second name, which makes them a suite of their own.
 */
#include "build_settings.h"
#include "client/libxaryxproxy/proxy_registry.h"
#include "client/libxaryxproxy/proxy_setup.h"
#include "client/libxaryxproxy/upgrade_procedures.h"
#include "client/libxaryxproxy/white_list.h"
#include "tests/client/libxaryxproxy/proxy_test.h"

namespace
{

const std::string URL_FILTER = YXPROXY + "\\Scan\\Common\\URLFilter\\config";
const std::string MAIL_MANAGER = YXPROXY + "\\Scan\\Common\\MailManager\\config";
const std::string POP3_VIRUS = YXPROXY + "\\Scan\\Pop3\\Virus\\config";
const std::string WHITE_LIST = KESTOR + "\\WhiteList";
const std::string REDIRECT = YXPROXY + "\\ProtocolHandler\\http\\redirect";

// The type starts as REG_NONE, so a read that does not set it ends as nullopt and not as an empty
// string. A text or a number under the same name does not pass either.
std::optional<std::string> GetBinary(const std::string& path, const char* name)
{
    RegistryKey key;
    std::vector<BYTE> bytes;
    DWORD type = REG_NONE;
    key.Open(HKEY_LOCAL_MACHINE, path);
    key.ReadBytes(name, bytes, &type);
    return type == REG_BINARY ? std::optional(std::string(bytes.begin(), bytes.end())) : std::nullopt;
}

// Whether the last entry of a group of the build settings is on the list.
bool IsListed(const std::string& family, std::string group)
{
    // Keeps what follows the last comma: "A=a.exe,B=b.exe" becomes "B=b.exe". Without a comma
    // rfind gives npos, and npos + 1 is 0, so nothing is erased and a single entry stays whole.
    group.erase(0, group.rfind(',') + 1);
    const size_t equals = group.find('=');
    // The part before the equals sign names the subkey, the part after it is the expected program.
    // A missing value is nullopt, which equals no string, so the entry counts as not listed.
    return GetString(family + "\\WhiteList\\" + group.substr(0, equals), "ProcessImageName") ==
           group.substr(equals + 1);
}

class ProxySetup : public ClientTest
{
protected:
    ProxySetup()
    {
        PretendWindows(WINDOWS_10);
        // The script can be empty, because the tests look at the command that runs regedit and not
        // at what an import would bring.
        PutFile("web proxy\\YxProxy.reg", "");
    }

    // Ends with a backslash, as expected paths are made by appending to it.
    const std::string folder = ClientPath("web proxy\\");
};

} // namespace

using WhiteList = ProxySetup;

TEST_F(ProxySetup, KindAndKeyFamilyFollowTheWindowsVersion)
{
    // The two answers change at different versions: the kind goes from 1 to 2 at 6.1, and the
    // Windows 8 answer turns true at 6.2. The row for 6.1 is therefore the one that tells them
    // apart.
    const struct
    {
        WindowsVersion version;
        int kind;
        bool windows8;
    } cases[] = {{{5, 2}, 1, false}, {{6, 0}, 1, false}, {{6, 1}, 2, false}, {{6, 2}, 2, true}, {{10, 0}, 2, true}};
    for (const auto& [version, kind, windows8] : cases)
    {
        PretendWindows(version);
        EXPECT_EQ(GetProxyKind(), kind) << version.major << "." << version.minor;
        EXPECT_EQ(IsWindows8OrLater(), windows8) << version.major << "." << version.minor;
        // Kind 1 keeps its keys under YXPROXY and kind 2 under KESTOR, so 6.0 and 6.1 give
        // different roots for the same name.
        EXPECT_EQ(ProxyFamilyKey(L"X"), Wide((kind == 1 ? YXPROXY : KESTOR) + "\\X"));
    }
}

TEST_F(ProxySetup, ScriptIsImportedWhileTheRegistryIsUnlocked)
{
    // Notes how many tools had run at the time of each message. The expected 0 and 1 prove that
    // the first message went out before regedit ran and the second after it.
    std::vector<size_t> runsBeforeSend;
    standin::OnCall("XIPC_SendData", [&] { runsBeforeSend.push_back(ToolRuns().size()); });
    // Lets regedit fail, to show that its exit code does not change the result of the setup, which
    // is still 0.
    TellTool("regedit", "ExitCode", "1");

    EXPECT_EQ(CreateYxProxyRegKey(Wide(folder)), 0);
    EXPECT_THAT(ToolRuns(), ElementsAre("regedit|/s|" + folder + "YxProxy.reg"));
    EXPECT_THAT(runsBeforeSend, ElementsAre(0, 1));
    const auto sent = standin::SentCommands(0x1F01);
    ASSERT_THAT(sent, SizeIs(2));
    EXPECT_EQ(sent[0].channel, "YXPX_NOTIFY_MERVIC");
    EXPECT_EQ(sent[0].PayloadAs<uint32_t>(), 0u);
    EXPECT_EQ(sent[1].PayloadAs<uint32_t>(), 1u);
    EXPECT_EQ(standin::CountOpenIpcChannels(), 0);

    // Makes the folder 230 characters longer, so that the command line gets too long. The setup
    // still succeeds, and the count of runs stays at the one from the first call.
    EXPECT_EQ(CreateYxProxyRegKey(Wide(folder + std::string(230, 'x') + "\\")), 0);
    EXPECT_THAT(ToolRuns(), SizeIs(1)) << "a command that does not fit is not run";
}

TEST_F(ProxySetup, FreshInstallationGetsTheDefaults)
{
    ASSERT_EQ(CreateYxProxyRegKey(Wide(folder)), 0);

    EXPECT_EQ(GetString(YXPROXY, "InstallPath"), folder);
    EXPECT_EQ(GetString(YXPROXY, "TempPath"), folder + "Temp\\YxpxTmp\\");
    EXPECT_EQ(GetString(YXPROXY, "LogPath"), folder + "Temp\\YxpxTmp\\Log\\");
    // The folder has to be made on disk as well, not just named in the registry.
    EXPECT_TRUE(HasFile("web proxy\\Temp\\YxpxTmp\\Log"));
    EXPECT_EQ(GetDword(YXPROXY, "ProxyPort"), 6999u);
    EXPECT_EQ(GetString(YXPROXY, "ErrTitle"), "Corvane Proxy Service Installation");
    // The value must exist and be empty. A missing one would be nullopt, which does not equal an
    // empty text.
    EXPECT_EQ(GetString(YXPROXY + "\\ProtocolHandler\\pop3\\Redirect\\Pop3Mailer", "process"), "");
    EXPECT_EQ(GetDword(POP3_VIRUS, "ExtractFileSizeLimit"), 0xFFFFFFFF);
    EXPECT_EQ(GetDword(POP3_VIRUS, "Action"), 3u);
    EXPECT_EQ(GetDword(URL_FILTER, "UseCacheFile"), 1u);
    EXPECT_EQ(GetDword(URL_FILTER, "EnableYxufeDns"), 0u);
    EXPECT_EQ(GetDword(YXPROXY + "\\WhiteList", "UseWhiteList"), 1u);
    EXPECT_FALSE(MachineKeyExists(KESTOR));
}

TEST_F(ProxySetup, MachinesOwnValuesGoBeforeTheDefaults)
{
    SetFeature("Make_YxProxy_Use_System_Default_Temp_Folder", true);
    // Action is taken over into the POP3 settings as 9, whereas ZipLayer is not and ends as 3.
    // Action2nd, which is not seeded, gets its default of 4.
    SetDword("SOFTWARE\\Corvane\\Wyvel\\MailScan", "Action", 9);
    SetDword("SOFTWARE\\Corvane\\Wyvel\\MailScan", "ZipLayer", 9);
    // The section names are registry paths. The file can replace the title, the charset and the
    // language number, but its ProxyPort=1 has no effect and the port stays 6999.
    PutFile("web proxy\\L10nYxpx.ini", "[" + YXPROXY + "]\nErrTitle=Titel\nProxyPort=1\n[" + MAIL_MANAGER +
                                           "]\nDisclaimerCharset=big5\n[" + YXPROXY +
                                           "\\Scan\\Common\\Virus\\config]\nLanguage=4\n");
    // 255 zeros and a letter make 256 bytes, the most that is accepted. UServer.bin has 257 and
    // leaves no value, while UVid.bin has 256 and is stored whole. The zeros also show that the
    // content is not cut at the first zero byte.
    const std::string largest = std::string(255, '\0') + "z";
    PutFile("web proxy\\UServer.bin", largest + "z");
    PutFile("web proxy\\UVid.bin", largest);
    ASSERT_EQ(CreateYxProxyRegKey(Wide(folder)), 0);

    char systemTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, systemTemp);
    EXPECT_EQ(GetString(YXPROXY, "LogPath"), systemTemp);
    EXPECT_FALSE(HasFile("web proxy\\Temp\\YxpxTmp\\Log"));
    EXPECT_EQ(GetString(YXPROXY, "ErrTitle"), "Titel");
    EXPECT_EQ(GetDword(YXPROXY, "ProxyPort"), 6999u);
    EXPECT_EQ(GetString(MAIL_MANAGER, "DisclaimerCharset"), "big5");
    EXPECT_EQ(GetDword(YXPROXY + "\\Scan\\Common\\Virus\\config", "Language"), 4u);
    EXPECT_EQ(GetDword(POP3_VIRUS, "Action"), 9u);
    EXPECT_EQ(GetDword(POP3_VIRUS, "Action2nd"), 4u);
    EXPECT_EQ(GetDword(POP3_VIRUS, "ZipLayer"), 3u);
    EXPECT_EQ(GetBinary(URL_FILTER, "LookupServer"), std::nullopt);
    EXPECT_EQ(GetBinary(URL_FILTER, "LookupVID"), largest);
}

TEST_F(ProxySetup, KeyThatCannotBeCreatedLeavesOnlyPathsAndErrorTexts)
{
    // Keys below ProtocolHandler can no longer be created, so the setup stops there with its error
    // code. What it had written by then stays, and nothing is rolled back.
    ForbidSubkeys(YXPROXY + "\\ProtocolHandler");
    EXPECT_EQ(CreateYxProxyRegKey(Wide(folder)), -42005);
    for (const char* name : {"InstallPath", "TempPath", "LogPath", "ErrTitle", "ErrText"})
        EXPECT_NE(GetString(YXPROXY, name), std::nullopt) << name;
    EXPECT_EQ(GetDword(YXPROXY, "ProxyPort"), std::nullopt);
    EXPECT_FALSE(MachineKeyExists(URL_FILTER));
}

TEST_F(ProxySetup, UpgradeProceduresRunInTheirOrderAndKeepAChosenFlag)
{
    const std::string httpManager = YXPROXY + "\\Scan\\Common\\HttpManager\\config";
    // The table is walked from its first row to its last, and each procedure works on the registry
    // that the earlier ones left.
    for (const UpgradeProcedure& procedure : UPGRADE_PROCEDURES)
        EXPECT_TRUE(procedure.run(Wide(folder))) << procedure.label;
    EXPECT_EQ(GetDword(YXPROXY, "ProxyPort"), 6999u);
    EXPECT_EQ(GetString(WHITE_LIST + "\\ISASERVER", "ProcessImageName"), "wspsrv.exe");
    EXPECT_EQ(GetDword(URL_FILTER, "RatingType"), 2u);
    EXPECT_TRUE(IsListed(KESTOR, XARJOV_PROXY_WHITE_LIST));
    EXPECT_EQ(GetDword(httpManager, "HttpNotifyExFlag"), 1u);

    // The first run wrote 1 because there was no value. Now that there is one, another run has to
    // leave the 0 alone.
    SetDword(httpManager, "HttpNotifyExFlag", 0);
    EXPECT_TRUE(UpgradeProcedure_AlwaysExecute(L""));
    EXPECT_EQ(GetDword(httpManager, "HttpNotifyExFlag"), 0u);
}

TEST_F(ProxySetup, UpgradeProceduresReportARegistryThatRefuses)
{
    // Both roots are blocked, because the procedures write under the one as well as the other.
    ForbidSubkeys(YXPROXY);
    ForbidSubkeys(KESTOR);
    for (const UpgradeProcedure& procedure : UPGRADE_PROCEDURES)
        EXPECT_FALSE(procedure.run(Wide(folder))) << procedure.label;
    EXPECT_FALSE(XarWriteReg(Wide(URL_FILTER), L"RatingType", 1));
}

TEST_F(WhiteList, ProgramEntryReplacesItsRedirectionAndAnAddressEntryDoesNot)
{
    // The redirections exist beforehand, so that a key that is gone afterwards was really deleted
    // by the call.
    CreateKey(REDIRECT + "\\A");
    CreateKey(REDIRECT + "\\B");
    // The type of the second argument picks the overload: a text is stored as ProcessImageName, a
    // number as IPv4.
    EXPECT_EQ(AddHttpNegativeRedirection(L"A", L"a.exe"), 0);
    EXPECT_EQ(AddHttpNegativeRedirection(L"B", 0x01020304), 0);
    EXPECT_EQ(GetString(WHITE_LIST + "\\A", "ProcessImageName"), "a.exe");
    EXPECT_EQ(GetDword(WHITE_LIST + "\\B", "IPv4"), 0x01020304u);
    EXPECT_FALSE(MachineKeyExists(REDIRECT + "\\A"));
    EXPECT_TRUE(MachineKeyExists(REDIRECT + "\\B"));

    RemoveWhiteListEntry(L"A");
    EXPECT_FALSE(MachineKeyExists(WHITE_LIST + "\\A"));
    // A null pointer does not convert to a number, so this is the overload for programs, which
    // refuses it.
    EXPECT_EQ(AddHttpNegativeRedirection(L"A", nullptr), -42008);
}

TEST_F(WhiteList, IdCannotNameAnotherKey)
{
    // The second member is the suffix that the id would add to a path. A null or empty id would
    // end at the list itself, and A\B would reach a key one level further down.
    const std::pair<const wchar_t*, std::string> cases[] = {{nullptr, ""}, {L"", ""}, {L"A\\B", "\\A\\B"}};
    for (const auto& [id, otherKey] : cases)
    {
        // Creates the keys that such an id would reach, so that the checks below can see whether
        // one was deleted or written to.
        CreateKey(WHITE_LIST + otherKey);
        CreateKey(REDIRECT + otherKey);
        EXPECT_EQ(AddHttpNegativeRedirection(id, L"a.exe"), -42008);
        EXPECT_EQ(AddHttpNegativeRedirection(id, 1), -42008);
        RemoveWhiteListEntry(id);
        EXPECT_TRUE(MachineKeyExists(WHITE_LIST + otherKey));
        EXPECT_TRUE(MachineKeyExists(REDIRECT + otherKey));
        EXPECT_EQ(GetString(WHITE_LIST + otherKey, "ProcessImageName"), std::nullopt);
    }
}

TEST_F(WhiteList, HostedClientGetsMoreEntries)
{
    AddWhiteListToReg();
    EXPECT_FALSE(IsListed(KESTOR, XARJOV_PROXY_HOSTED_WHITE_LIST));

    const std::string legacy = XARJOV_PROXY_HOSTED_LEGACY_ENTRY;
    const std::string legacyKey = WHITE_LIST + "\\" + legacy.substr(0, legacy.find('='));
    // The presence of this key alone marks the client as hosted, as no value is put into it.
    CreateKey(REG_HOSTED_AGENT_KEY);
    CreateKey(legacyKey);
    AddWhiteListToReg();
    EXPECT_TRUE(IsListed(KESTOR, XARJOV_PROXY_HOSTED_WHITE_LIST));
    EXPECT_FALSE(MachineKeyExists(legacyKey));
    EXPECT_EQ(GetDword(WHITE_LIST + "\\webvideocore", "IPv4"), inet_addr(XARJOV_PROXY_VIDEO_ADDRESS));

    // Vista has kind 1, so the list moves to YXPROXY. There the legacy entry is added, whereas on
    // Windows 10 it was removed.
    PretendWindows(WINDOWS_VISTA);
    AddWhiteListToReg();
    EXPECT_TRUE(IsListed(YXPROXY, legacy));
}

TEST_F(WhiteList, VpnClientEntryFollowsItsSwitchAndStaysWithoutOne)
{
    // The order of the steps matters, since each starts from the list that the one before it left.
    // A missing switch changes nothing: the entry is absent at first and still present after the
    // 2. A 0 removes it.
    const std::pair<std::optional<DWORD>, bool> steps[] = {{{}, false}, {2, true}, {{}, true}, {0, false}};
    for (const auto& [value, listed] : steps)
    {
        // Without this the switch of the previous step would still be there when a step has no
        // value.
        DeleteValue(WHITE_LIST, "IgnoreCiscoVpnClient");
        if (value)
            SetDword(WHITE_LIST, "IgnoreCiscoVpnClient", *value);
        AddWhiteListToReg();
        EXPECT_EQ(IsListed(KESTOR, "CISCOVPNCLIENT=Agent.exe"), listed);
    }
}
