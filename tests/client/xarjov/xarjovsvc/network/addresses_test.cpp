#include "build_settings.h"
#include "common/registry.h"
#include "engine/jov_xarjovrixadapter.h"
#include "network/jov_localaddresses.h"
#include "network/jov_serveraddresses.h"
#include "network/jov_xarjovnetcontrol.h"
#include "tests/support/service_fixture.h"

using standin::CountCalls;
using standin::SetAdapters;

namespace
{

constexpr char DATALAKE_KEY[] = REG_CLIENT_KEY "\\DataLake";
constexpr char RELAY_KEY[] = REG_CLIENT_KEY "\\PellowServer";

std::vector<std::string> TextsOf(const AddressList& addresses)
{
    std::vector<std::string> texts;
    for (const CXarSockAddrStorage& address : addresses)
        texts.push_back(address.ToString());
    return texts;
}

class Addresses : public InstalledServiceTest
{
protected:
    std::vector<std::string> RebuildList()
    {
        control.RetrieveNicInfo();
        EXPECT_EQ(jov_GetLocalIpList(), 0);
        AddressList addresses;
        for (const JovLocalAddress& entry : jov_CopyLocalAddresses())
            addresses.push_back(entry.address);
        EXPECT_EQ(g_nNumOfNic, std::ssize(addresses));
        return TextsOf(addresses);
    }

    CXarJovNetControl& control = *g_lpJovNetControl.Get();
};

TEST_F(Addresses, TheMachinesOwnAreFound)
{
    EXPECT_THAT(RebuildList(), UnorderedElementsAre(standin::LOCAL_IPV4, standin::LOCAL_IPV6));
    EXPECT_EQ(control.GetSubnetMask(inet_addr(standin::LOCAL_IPV4)), 0xFFFFFF00);
    EXPECT_TRUE(jov_IsLocalAddress(CXarSockAddrStorage(standin::LOCAL_IPV6)));
    EXPECT_FALSE(jov_IsLocalAddress(CXarSockAddrStorage("192.0.2.11")));

    SetDword(REG_MISC_KEY, "ForceEnumerateIPV4", 1);
    EXPECT_THAT(RebuildList(), ElementsAre(standin::LOCAL_IPV4));
}

TEST_F(Addresses, OnlyUsableOnesEnterTheListAndAtMost128)
{
    SetAdapters(
        {{{"0.0.0.0", "127.0.0.1", "127.0.0.2", "255.255.255.255", "junk", "::", "::1", "ff02::1", "fe80::1"}}});
    EXPECT_THAT(RebuildList(), ElementsAre("127.0.0.2", "fe80::1"));

    standin::Adapter crowded;
    for (int host = 1; host <= 130; ++host)
        crowded.addresses.push_back("10.0.0." + std::to_string(host));
    SetAdapters({crowded});
    const std::vector<std::string> list = RebuildList();
    EXPECT_THAT(list, SizeIs(128));
    EXPECT_EQ(list.back(), "10.0.0.128");
}

TEST_F(Addresses, EachHasTheGatewayOfItsOwnAdapter)
{
    SetAdapters({{.addresses = {"127.0.0.1", "::1"}, .description = L"Loopback", .mac = {}},
                 {.addresses = {"10.1.0.5", "2001:db8::5"}, .description = L"Wired", .mac = {2, 0, 0, 0, 0, 1}},
                 {.addresses = {"10.2.0.5"}, .description = L"Unknown", .mac = {2, 0, 0, 0, 0, 2}}});
    standin::SetEngineAdapters({{{2, 0, 0, 0, 0, 9}, "255.0.0.0", 71, "10.9.0.1"},
                                {{2, 0, 0, 0, 0, 1}, "255.255.0.0", 6, "10.1.0.1", {2, 0, 0, 0, 1, 1}}});
    RebuildList();

    std::vector<JovLocalAddress> list = jov_CopyLocalAddresses();
    ASSERT_THAT(list, SizeIs(3));
    for (const JovLocalAddress& wired : {list[0], list[1]})
    {
        EXPECT_EQ(wired.description, L"Wired");
        EXPECT_EQ(wired.gateway.IFtype, 6u);
        EXPECT_EQ(wired.gateway.DefaultGWIP, 0x0A010001u);
        EXPECT_THAT(wired.gateway.DefaultGWMac, ElementsAre(2, 0, 0, 0, 1, 1));
    }
    EXPECT_EQ(list[2].gateway.DefaultGWIP, 0u);
    EXPECT_EQ(control.GetSubnetMask(inet_addr("10.1.0.5")), 0xFFFF0000);
    EXPECT_EQ(control.GetSubnetMask(inet_addr("10.2.0.5")), 0xFFFFFFFF);
    EXPECT_EQ(control.GetSubnetMask(inet_addr("10.3.0.5")), 0u);

    // Connecting to the engine reads the gateways again, into the list that exists.
    standin::SetEngineAdapters({{{2, 0, 0, 0, 0, 2}, "255.255.0.0", 6, "10.2.0.1"}});
    g_lpQelAdapter->InitializeJov();
    list = jov_CopyLocalAddresses();
    EXPECT_EQ(list[0].gateway.DefaultGWIP, 0u);
    EXPECT_EQ(list[2].gateway.DefaultGWIP, 0x0A020001u);

    standin::FailCall("yxJovGetAdapterInfo", -1);
    EXPECT_THAT(RebuildList(), SizeIs(3));
    EXPECT_EQ(control.GetSubnetMask(inet_addr("10.2.0.5")), 0xFFFFFFFF);
}

TEST_F(Addresses, WhatIsStoredFollowsItsAddressThroughARebuild)
{
    SetAdapters({{{"10.0.0.1", "10.0.0.2"}}});
    RebuildList();
    std::vector<JovLocalAddress> copies = jov_CopyLocalAddresses();
    copies[0].policyId = 11;
    copies[1].policyId = 22;
    jov_StoreSelection(copies[1]);

    SetAdapters({{{"10.0.0.2"}}});
    RebuildList();
    EXPECT_EQ(jov_CopyLocalAddresses().at(0).policyId, 0u);
    jov_StoreSelection(copies[1]);
    jov_StoreSelection(copies[0]);
    EXPECT_EQ(jov_CopyLocalAddresses().at(0).policyId, 22u);
}

TEST_F(Addresses, TheRecordsAreReadLazilyAndWithinBounds)
{
    SetAdapters({{.addresses = {"10.0.0.1", "10.0.0.2"}, .description = std::wstring(200, L'd')}});
    EXPECT_EQ(control.GetNumberOfIp(), 0);

    wchar_t text[200];
    EXPECT_TRUE(control.GetNicDescription(text, 200, 1));
    EXPECT_EQ(wcslen(text), 128u);
    EXPECT_TRUE(control.GetNicFriendlyName(text, 4, 1));
    EXPECT_STREQ(text, L"Eth");

    sockaddr_storage address;
    SXAR_JOV_NIC_GATEWAY gateway;
    for (const int index : {-1, 2})
    {
        EXPECT_EQ(control.GetIpAddress(&address, index), -40351);
        EXPECT_FALSE(control.GetNicDescription(text, 200, index));
        EXPECT_FALSE(control.GetNicGatewayInfo(&gateway, index));
    }

    SXAR_JOV_NIC_INFO records[2] = {};
    int count = 0;
    EXPECT_FALSE(control.GetMacAddress(records, &count));
    count = 1;
    EXPECT_TRUE(control.GetMacAddress(records, &count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(records[0].HostIP.ss_family, AF_INET);
    EXPECT_EQ(records[1].HostIP.ss_family, AF_UNSPEC);
    EXPECT_EQ(CountCalls("LoadAdapters"), 1u);

    control.ClearNicInfo();
    EXPECT_EQ(control.GetNumberOfIp(), 0);
    EXPECT_EQ(control.GetIpAddress(&address, 0), 0);
}

TEST_F(Addresses, ListWithoutTheAdapterControlFailsWithItsOwnCodeAndText)
{
    g_lpJovNetControl.Destroy();
    const LogCapture log;
    EXPECT_EQ(jov_GetLocalIpList(), -40351);
    EXPECT_THAT(log.Lines(), Contains("CXarJovNetControl::GetIpAddress(...) m_lpsNicInfo is NULL."));
    EXPECT_EQ(g_nNumOfNic, 0);
    g_lpJovNetControl.Create();
}

TEST_F(Addresses, ReadersKeepTheOldRecordsDuringARetrievalAndTheNewestOneWins)
{
    SetAdapters({{{"10.0.0.1"}}});
    RebuildList();

    // The engine is asked after the adapters were enumerated; a second retrieval overtakes the first there.
    SetAdapters({{{"10.0.0.2"}}});
    bool overtaken = false;
    standin::OnCall("yxJovGetAdapterInfo", [&] {
        if (std::exchange(overtaken, true))
            return;
        EXPECT_NE(control.GetSubnetMask(inet_addr("10.0.0.1")), 0u);
        SetAdapters({{{"10.0.0.3"}}});
        control.RetrieveNicInfo();
    });
    EXPECT_THAT(RebuildList(), ElementsAre("10.0.0.3"));
}

TEST_F(Addresses, WithoutAUsableOneTheRetrievalRetriesForItsPeriod)
{
    SkipSleeps();
    SetAdapters({{{"127.0.0.1"}}});
    for (const auto& [period, tries] : {std::pair<DWORD, size_t>{9999, 24}, {10000, 2}, {600000, 120}, {600001, 24}})
    {
        SetDword(REG_JOV_KEY, "CheckNicInfoPeriod", period);
        standin::ForgetCalls();
        const size_t sleepsBefore = SkippedSleeps().size();
        control.RetrieveNicInfo();
        EXPECT_EQ(CountCalls("LoadAdapters"), tries) << period;
        EXPECT_EQ(SkippedSleeps().size() - sleepsBefore, tries) << period;
    }
    EXPECT_THAT(SkippedSleeps(), testing::Each(5000u));
    EXPECT_EQ(control.GetNumberOfIp(), 1);

    g_seam.Sleep = [](DWORD) WINAPI { SetAdapters({{{"10.0.0.1"}}}); };
    EXPECT_THAT(RebuildList(), ElementsAre("10.0.0.1"));
}

TEST_F(Addresses, OnlyARunningServiceWaitsForAdaptersAndStoppingEndsEveryWait)
{
    const auto loadsOfRetrieving = [&] {
        standin::ForgetCalls();
        control.RetrieveNicInfo();
        return CountCalls("LoadAdapters");
    };
    SetAdapters({});
    EXPECT_EQ(loadsOfRetrieving(), 1u);

    g_hExitEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_seam.WaitForSingleObject = [](HANDLE object, DWORD) WINAPI { return WaitForSingleObject(object, 0); };
    EXPECT_EQ(loadsOfRetrieving(), 3u);

    SetEvent(g_hExitEvent.Get());
    EXPECT_EQ(loadsOfRetrieving(), 1u);
    SetAdapters({{{"127.0.0.1"}}});
    EXPECT_EQ(loadsOfRetrieving(), 1u);
}

TEST_F(Addresses, TheManagementServerIsKeptOnlyWhileItHasNoName)
{
    const auto resolve = [](const char* name) {
        SetString(REG_CLIENT_KEY, "Server", name);
        jov_GetServerIP();
        return TextsOf(jov_CopyServerAddresses());
    };
    RebuildList();
    EXPECT_THAT(resolve("server.example"), UnorderedElementsAre("192.0.2.1", "2001:db8::1"));
    EXPECT_THAT(resolve(""), SizeIs(2));
    EXPECT_FALSE(jov_IsServerMachine());
    EXPECT_THAT(resolve("unknown.example"), IsEmpty());
    EXPECT_THAT(resolve("localhost"), IsEmpty());

    for (const char* own : {standin::LOCAL_IPV4, standin::LOCAL_IPV6})
    {
        resolve(own);
        EXPECT_TRUE(jov_IsServerMachine()) << own;
    }
}

TEST_F(Addresses, TheDataLakeServerComesFromItsUrl)
{
    const struct
    {
        const char* url;
        std::vector<std::string> addresses;
        DWORD port;
    } cases[] = {
        {"https://datalake.example:8443/log?x=1", {"192.0.2.3"}, 8443},
        {"http://datalake.example", {"192.0.2.3"}, 80},
        {"https://unknown.example/", {}, 443},
        {"no url", {}, 1},
        {"", {}, 1},
    };
    for (const auto& expected : cases)
    {
        SetString(DATALAKE_KEY, "DataLakeLogURL", expected.url);
        AddressList addresses;
        DWORD port = 1;
        jov_GetDatalakeServerIP(addresses, &port);
        EXPECT_EQ(TextsOf(addresses), expected.addresses) << expected.url;
        EXPECT_EQ(port, expected.port) << expected.url;
    }
}

TEST_F(Addresses, TheRelayServerCountsOnlyWhenRegistered)
{
    AddressList addresses{CXarSockAddrStorage("10.0.0.1")};
    DWORD port = 443;
    SetString(RELAY_KEY, "Location", "relay.example");
    jov_GetPellowRelayServerIP(addresses, &port);
    EXPECT_THAT(TextsOf(addresses), ElementsAre("10.0.0.1"));

    SetDword(RELAY_KEY, "Registered", 1);
    jov_GetPellowRelayServerIP(addresses, &port);
    EXPECT_THAT(TextsOf(addresses), ElementsAre("192.0.2.2"));
}

TEST_F(Addresses, UploadHostsGetTheirDefaultsAndTheirSuffix)
{
    RegistryKey key;
    key.Create(HKEY_LOCAL_MACHINE, DATALAKE_KEY, KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    key.WriteString("DataLakeFileUploadSite_INTSTG", "own");
    key.WriteString("DataLakeFileUploadSite_PROD", "");

    const LogCapture log;
    AddressList addresses;
    jov_GetFileUploadServerIP(addresses);
    std::string production;
    key.ReadString("DataLakeFileUploadSite_PROD", production);
    EXPECT_EQ(production, XARJOV_UPLOAD_PROD_HOSTS);
    EXPECT_TRUE(Eventually([&] { return log.Has("FQDN: " XARJOV_UPLOAD_FIXED_HOST XARJOV_UPLOAD_FIXED_SUFFIX); }));
    EXPECT_TRUE(log.Has("FQDN: own" XARJOV_UPLOAD_INTSTG_SUFFIX));

    ResolveIPList("relay;;unknown;datalake;relay", ".example", addresses);
    EXPECT_THAT(TextsOf(addresses), ElementsAre("192.0.2.2", "192.0.2.3", "192.0.2.2"));
}

TEST(AdapterLibrary, TheModuleForwardsItsCopyMembersAndVirtualTables)
{
    const UniqueModule module(LoadLibraryA("XarJovSvc.dll"));
    ASSERT_TRUE(module);
    for (const char* name :
         {"_ZN18CNCNetLocalMachineC1ERKS_", "_ZN18CNCNetLocalMachineaSERKS_", "_ZTV18CNCNetLocalMachine",
          "_ZN21CNCXarSockAddrStorageC1ERKS_", "_ZTV21CNCXarSockAddrStorage"})
        EXPECT_NE(GetProcAddress(module.Get(), name), nullptr) << name;
}

} // namespace
