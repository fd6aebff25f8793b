// What the engine reports, and what the firewall log makes of it.
#include "base/jov_result.h"
#include "common/checked_format.h"
#include "common/text.h"
#include "core/jov_engineevents.h"
#include "engine/jov_enginecallbacks.h"
#include "engine/jov_xarjovexceptiontable.h"
#include "server/libnetcommutil/sock_addr_storage.h"
#include "tests/support/log_fixture.h"

namespace
{

constexpr const char* LOCAL = standin::LOCAL_IPV4;
constexpr const char* REMOTE = "198.51.100.7";
constexpr const char* FOREIGN = "203.0.113.9";

SXAR_JOV_EVENT_ADDRESS EngineAddress(const CXarSockAddrStorage& address)
{
    SXAR_JOV_EVENT_ADDRESS result{};
    uint32_t networkOrder = 0;
    if (address.IsIPv6())
        std::ranges::copy(address.GetIPv6Address().s6_addr, result.IPv6);
    else if (address.GetIPv4Address(&networkOrder))
        result.IPv4 = ntohl(networkOrder);
    return result;
}

SXAR_JOV_ENGINE_EVENT Event(uint32_t type, const char* source = LOCAL, const char* destination = REMOTE)
{
    const CXarSockAddrStorage from(source);
    const uint16_t family = from.IsIPv6() ? JOV_FAMILY_IPV6 : 0x0800;
    SXAR_JOV_ENGINE_EVENT event{.type = type,
                                .connection = {family, EngineAddress(from),
                                               EngineAddress(CXarSockAddrStorage(destination)), IPPROTO_UDP, 4000, 53}};
    CopyText(event.path, "C:\\app.exe");
    CopyText(event.eventmsg, "message");
    return event;
}

class EngineEvents : public LogTest
{
protected:
    // The record that has come since the last call, if any.
    std::optional<SXAR_JOV_LOG_ITEM> TakeRecord()
    {
        const std::vector<SXAR_JOV_LOG_ITEM> records = Stored();
        DeleteFileA(ClientPath(DailyFile(TODAY)).c_str());
        EXPECT_LE(records.size(), 1u);
        return records.empty() ? std::nullopt : std::optional(records[0]);
    }

    std::optional<SXAR_JOV_LOG_ITEM> Raise(SXAR_JOV_ENGINE_EVENT event)
    {
        EXPECT_EQ(QelFwCallBack(0, &event), 0);
        return TakeRecord();
    }
};

TEST_F(EngineEvents, BecomeRecords)
{
    SXAR_JOV_ENGINE_EVENT event = Event(8);
    event.subType = 60001;
    EXPECT_EQ(ToBytes(Raise(event).value()), ToBytes(LogRecord(NOON, 60001)));

    event.connection.protocol = IPPROTO_ICMP;
    EXPECT_EQ(Raise(event).value().wPort, 0);
}

TEST_F(EngineEvents, AreLoggedAndCountedByType)
{
    for (const uint32_t type : {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x200, 0x4000, 0x4000})
        EXPECT_EQ(Raise(Event(type)).value().wEventType, type);
    for (const uint32_t type : {0x0, 0x3, 0x100, 0x400, 0x10008})
        EXPECT_FALSE(Raise(Event(type))) << type;

    Reload();
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastCountFilter"), 8u);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastCountIDS"), 1u);
    EXPECT_EQ(GetDword(REG_JOV_KEY, "LastCountNetVir"), 2u);
}

TEST_F(EngineEvents, AreKeptOnlyWhenTheLocalEndIsOurs)
{
    const struct
    {
        uint8_t dir;
        const char* source;
        const char* destination;
        const char* expected; // direction, local end, remote end
    } cases[] = {
        {0, REMOTE, LOCAL, "2 192.0.2.10 198.51.100.7"},
        {7, LOCAL, REMOTE, "1 192.0.2.10 198.51.100.7"},
        {0, LOCAL, LOCAL, "2 192.0.2.10 192.0.2.10"},
        {0, "2001:db8::7", standin::LOCAL_IPV6, "2 2001:db8::10 2001:db8::7"},
        {0, FOREIGN, REMOTE, ""},
        {1, REMOTE, LOCAL, ""},
        {1, "0.0.0.0", REMOTE, "1 0.0.0.0 198.51.100.7"},
        {2, REMOTE, "0.0.0.0", ""},
        {1, "::1", "2001:db8::7", "1 ::1 2001:db8::7"},
        {1, "127.0.0.1", "127.0.0.1", ""},
        {2, REMOTE, "127.0.0.1", ""},
    };
    for (const auto& test : cases)
    {
        SXAR_JOV_ENGINE_EVENT event = Event(4, test.source, test.destination);
        event.dir = test.dir;
        const auto record = Raise(event);
        EXPECT_EQ(record ? FormatText("%d %s %s", record->byDirection, record->szLocalAddress, record->szRemoteAddress)
                         : "",
                  test.expected)
            << test.source << " > " << test.destination;
    }
}

TEST_F(EngineEvents, OneIntrusionCountsForAnyAddressUntilAddressesChange)
{
    const auto isRecorded = [&](uint16_t kind, const char* destination) {
        const SXAR_JOV_CONNECTION connection = Event(0, REMOTE, destination).connection;
        EXPECT_EQ(QelIdsCallBack(0, 0, kind, &connection), 0);
        return TakeRecord().has_value();
    };
    EXPECT_TRUE(isRecorded(3, FOREIGN));
    EXPECT_FALSE(isRecorded(4, FOREIGN));
    Raise(Event(JOV_ENGINE_ADDRESS_CHANGING));
    EXPECT_FALSE(isRecorded(3, FOREIGN));
    EXPECT_TRUE(isRecorded(3, LOCAL));
}

TEST_F(EngineEvents, OfExceptionRulesCarryTheRulesName)
{
    g_lpJovExceptionTable->AddException(20002, L"Web", 3);
    SXAR_JOV_ENGINE_EVENT event = Event(0x20);
    event.subType = 20002;
    event.Action = 1;
    const SXAR_JOV_LOG_ITEM accepted = Raise(event).value();
    EXPECT_EQ(accepted.wEventType, 0x10);
    EXPECT_STREQ(accepted.szEventMessage, L"Web");

    event.subType = 20004;
    event.Action = 2;
    const SXAR_JOV_LOG_ITEM blocked = Raise(event).value();
    EXPECT_EQ(blocked.wEventType, 0x20);
    EXPECT_STREQ(blocked.szEventMessage, L"");
}

TEST_F(EngineEvents, CanBeSilencedBySettings)
{
    SetDword(REG_MISC_KEY, "SkipFWLevelLog", 1);
    EXPECT_FALSE(Raise(Event(8)));
    EXPECT_TRUE(Raise(Event(4)));

    SetDword(REG_MISC_KEY, "cnqDrv", 1);
    SXAR_JOV_ENGINE_EVENT mail = Event(4);
    mail.connection.destinationPort = 110;
    EXPECT_FALSE(Raise(mail));
    EXPECT_THAT(standin::SentCommands(0x3901), IsEmpty());
}

TEST_F(EngineEvents, AnnounceAMailClientUntilThatGetsThrough)
{
    EXPECT_TRUE(Raise(Event(4)));
    SXAR_JOV_ENGINE_EVENT event = Event(4);
    event.connection.destinationPort = 110;
    standin::FailCall("XIPC_SendData", -1, 1);
    EXPECT_TRUE(Raise(event));
    EXPECT_THAT(standin::SentCommands(0x3901), IsEmpty());

    CopyText(event.eventmsg, "ExceptionRuleMonitor");
    EXPECT_FALSE(Raise(event));
    EXPECT_FALSE(Raise(event));
    const auto announcements = standin::SentCommands(0x3901);
    ASSERT_THAT(announcements, SizeIs(1));
    EXPECT_EQ(announcements[0].payload, std::string("C:\\app.exe") + '\0');
}

TEST_F(EngineEvents, MayHaveUnterminatedTexts)
{
    SXAR_JOV_ENGINE_EVENT event = Event(4);
    event.connection.destinationPort = 25;
    std::ranges::fill(event.path, 'p');
    std::ranges::fill(event.eventmsg, 'm');
    event.Action = 0x41414141;
    SXAR_JOV_LOG_ITEM record = Raise(event).value();
    EXPECT_EQ(record.szProcessPath, std::string(260, 'p'));
    EXPECT_EQ(record.szEventMessage, std::wstring(113, L'm'));

    event.pathIsWide = 1;
    memcpy(event.path, std::wstring(261, L'w').data(), sizeof event.path);
    EXPECT_EQ(Raise(event).value().szProcessPath, std::string(260, 'w'));
    const auto announcements = standin::SentCommands(0x3901);
    EXPECT_EQ(announcements.at(0).payload, std::string(521, 'p') + '\0');
    EXPECT_EQ(announcements.at(1).payload, std::string(261, 'w') + '\0');

    EXPECT_EQ(QelPymCallBack(0, 0, std::string(100, 'v').c_str(), &event.connection), 0);
    record = TakeRecord().value();
    EXPECT_EQ(record.wEventType, 0x4000);
    EXPECT_EQ(record.szEventMessage, std::wstring(64, L'v'));
}

TEST_F(EngineEvents, ThatAreMissingAreRefused)
{
    EXPECT_EQ(QelFwCallBack(0, nullptr), R_JOV_RIX_NO_EVENT);
    EXPECT_EQ(QelIdsCallBack(0, 0, 1, nullptr), R_JOV_RIX_NO_EVENT);
    EXPECT_EQ(QelPymCallBack(0, 0, "Worm", nullptr), R_JOV_RIX_NO_EVENT);
    EXPECT_EQ(QelApfCallback(0, nullptr), R_JOV_RIX_NO_EVENT);
}

TEST_F(EngineEvents, ComeFromTheRunningEngine)
{
    standin::PretendEngineRunning();
    DeliverPolicy("Level=low", {"Name=No telnet; Action=block; Direction=out; Protocol=tcp; Ports=23"});
    ASSERT_EQ(jovStartService(), JOV_OK);

    const standin::Connection connection = ConnectionOf("out tcp 198.51.100.7 23 program=C:\\telnet.exe");
    const standin::EngineRule rule = standin::Connect(connection).rule.value();
    EXPECT_STREQ(TakeRecord().value().szEventMessage, L"No telnet");

    EXPECT_EQ(standin::RaiseApplicationDecision(rule.set, rule.index, connection), 0);
    const SXAR_JOV_LOG_ITEM decision = TakeRecord().value();
    EXPECT_EQ(decision.wEventType, 8);
    EXPECT_EQ(decision.wSubType, rule.eventIndex);
    EXPECT_STREQ(decision.szProcessPath, "C:\\telnet.exe");

    DeliverPolicy("Level=low");
    EXPECT_EQ(standin::RaiseFirewallEvent({JOV_ENGINE_ADAPTERS_CHANGED}), 0);
    EXPECT_TRUE(Eventually([] { return Allows("out tcp 198.51.100.7 23"); }));
}

} // namespace
