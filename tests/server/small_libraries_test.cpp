#include "server/libnetcommutil/host.h"
#include "server/libtimezone/time_zone.h"
#include "tests/support/client_test.h"

using SmallLibraries = ClientTest;

TEST_F(SmallLibraries, TimeZoneIsReadAgainOnlyAfterAPause)
{
    CTimeZone zone;
    const auto adjustedAt = [&](int64_t now) {
        SetClock(now);
        uint32_t time = 100000;
        zone.AdjustByUTCDiff(&time);
        return time;
    };
    EXPECT_EQ(adjustedAt(1000), 100000u);
    SetDword(REG_MISC_KEY, "UTCDiff", static_cast<DWORD>(-28800));
    EXPECT_EQ(adjustedAt(1010), 100000u);
    EXPECT_EQ(adjustedAt(1020), 100000u);
    EXPECT_EQ(adjustedAt(1031), 128800u);
}

TEST_F(SmallLibraries, AddressIsMadeOnlyOfNumericText)
{
    const struct
    {
        const char* given;
        const char* text;
        bool valid;
    } cases[] = {
        {"10.0.0.5:8080", "10.0.0.5", true},
        {"fe80::1%4", "fe80::1", true},
        {"2001:db8::7", "2001:db8::7", true},
        {"127.0.0.1", "127.0.0.1", false},
        {"::1", "::1", false},
        {"0.0.0.0", "0.0.0.0", false},
        {"::", "::", false},
        {"[::1]:80", "", false},
        {"server.example", "", false},
        {"2001:zz", "", false},
        {"", "", false},
    };
    for (const auto& [given, text, valid] : cases)
    {
        const CXarSockAddrStorage address(given);
        EXPECT_EQ(address.ToString(), text) << given;
        EXPECT_EQ(address.IsValid(), valid) << given;
    }
    EXPECT_EQ(CXarSockAddrStorage("10.0.0.5:1"), CXarSockAddrStorage(L"10.0.0.5"));
    EXPECT_NE(CXarSockAddrStorage("10.0.0.5"), CXarSockAddrStorage("10.0.0.6"));
}

TEST_F(SmallLibraries, HostResolvesToEachOfItsAddressesOnce)
{
    const auto addressesOf = [](const char* name) {
        CXarHost host(name);
        host.Resolve();
        host.Refresh();
        std::vector<std::string> texts;
        for (CNetAddress address; host.GetAddress(static_cast<unsigned>(texts.size()), &address);)
            texts.push_back(address.ToString());
        return texts;
    };
    EXPECT_THAT(addressesOf("server.example"), UnorderedElementsAre("192.0.2.1", "2001:db8::1"));
    EXPECT_THAT(addressesOf("[2001:db8::7]:443"), ElementsAre("2001:db8::7"));
    EXPECT_THAT(addressesOf("10.1.1.1:80"), IsEmpty());
    EXPECT_THAT(addressesOf("nowhere.invalid"), IsEmpty());
    EXPECT_THAT(addressesOf(""), IsEmpty());
}

// As Windows does, and Wine does not: refuses while nobody in the process has started Winsock.
INT WSAAPI ResolveOnlyWithWinsock(PCSTR name, PCSTR service, const ADDRINFOA* hints, PADDRINFOA* results)
{
    const SOCKET probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe == INVALID_SOCKET)
        return WSAGetLastError();
    closesocket(probe);
    return getaddrinfo(name, service, hints, results);
}

bool IsWinsockStarted()
{
    const SOCKET probe = socket(AF_INET, SOCK_DGRAM, 0);
    return probe != INVALID_SOCKET && closesocket(probe) == 0;
}

TEST_F(SmallLibraries, HostIsResolvedAlsoBeforeWinsockIsStarted)
{
    g_seam.getaddrinfo = ResolveOnlyWithWinsock;
    ASSERT_FALSE(IsWinsockStarted());
    const LogCapture log;

    CXarHost host("server.example");
    host.Refresh();
    EXPECT_EQ(host.GetAddressCount(), 2);
    EXPECT_TRUE(log.Has("__GetAddrInfoCore - fix WSANOTINITIALISED"));
    EXPECT_FALSE(IsWinsockStarted()); // only for that one call
}
