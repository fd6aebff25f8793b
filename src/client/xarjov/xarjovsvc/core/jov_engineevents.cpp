#include "core/jov_engineevents.h"

#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/mbwc.h"
#include "common/text.h"
#include "core/jov_callbackgate.h"
#include "core/jov_changes.h"
#include "core/jov_mailclients.h"
#include "engine/jov_enginecallbacks.h"
#include "engine/jov_xarjovexceptiontable.h"
#include "engine/jov_xarjovrixadapter.h"
#include "log/jov_xarjovlogmanager.h"
#include "network/jov_localaddresses.h"

#include <bit>
#include <cstring>

namespace
{

constexpr char FUNCTION[] = "HandleJovEvent";

// This intrusion is recorded whatever its addresses, until the machine changes addresses itself.
constexpr uint16_t INTRUSION_OF_ANY_ADDRESS = 3;

constinit std::atomic<bool> g_bIpChanging = false;

struct Endpoints
{
    JovLogDirection direction = JOV_LOG_NO_DIRECTION;
    CXarSockAddrStorage local;
    CXarSockAddrStorage remote;
};

bool IsQuarantineActive()
{
    DWORD quarantine = 0;
    ReadRegDword(MISC_SUBKEY, MISC_VALUE_QUARANTINE_STATE, quarantine);
    return quarantine > 0;
}

bool AreLevelDropsSkipped()
{
    const std::optional<DWORD> skip = ReadMachineDword(REG_MISC_KEY, "SkipFWLevelLog");
    if (skip)
        XAR_LOG(LOG_D, "%s - SkipFWLevelLog(%d)", FUNCTION, *skip);
    return skip == 1u;
}

std::string PathOf(const SXAR_JOV_ENGINE_EVENT& event)
{
    constexpr size_t MAX_BYTES = sizeof event.path - 1;

    if (event.pathIsWide != 1)
        return std::string(TextOf(event.path).substr(0, MAX_BYTES));

    // The copy is aligned and terminated; the field is neither.
    wchar_t widePath[JOV_EVENT_PATH_LENGTH + 1] = {};
    memcpy(widePath, event.path, sizeof event.path);
    return MBWC::WCToMBString(widePath).substr(0, MAX_BYTES);
}

void LogReceivedEvent(const SXAR_JOV_ENGINE_EVENT& event, const std::string& path)
{
    const SXAR_JOV_CONNECTION& connection = event.connection;
    const uint16_t sourcePort = connection.sourcePort;
    const uint16_t destinationPort = connection.destinationPort;
    XAR_LOG(LOG_DEBUG,
            "[QEL][JOV]HandleJovEvent() received event (bIpChanging = %d), type = 0x%x, subtype = %d, eventmsg = %s, "
            "dir = %d, Process = %s, IPv4/IPv6 = %d, protocol = %d, SrcTcpPort = %d, DstTcpPort = %d, "
            "SrcUdpPort = %d, DstUdpPort = %d, IcmpType = %d, IcmpCode = %d, IcmpID = %d, DstIPv4 = 0x%x, "
            "SrcIPv4 = 0x%x",
            g_bIpChanging, uint32_t{event.type}, uint16_t{event.subType}, std::string(TextOf(event.eventmsg)),
            event.dir, path, uint16_t{connection.family}, connection.protocol, sourcePort, destinationPort, sourcePort,
            destinationPort, LOBYTE(destinationPort), HIBYTE(destinationPort), sourcePort,
            uint32_t{connection.destination.IPv4}, uint32_t{connection.source.IPv4});
}

// Nothing for the types that are not logged.
std::optional<JovLogKind> CountKindOf(uint32_t type)
{
    if (type == JOV_ENGINE_INTRUSION)
        return JOV_LOG_KIND_IDS;
    if (type == JOV_ENGINE_NETWORK_VIRUS)
        return JOV_LOG_KIND_NET_VIRUS;
    if (std::has_single_bit(type) && (type & JOV_ENGINE_RULE_EVENTS))
        return JOV_LOG_KIND_FILTER;
    return std::nullopt;
}

CXarSockAddrStorage ToSockAddr(uint16_t family, const SXAR_JOV_EVENT_ADDRESS& engineAddress)
{
    CXarSockAddrStorage address;
    if (family == JOV_FAMILY_IPV6)
    {
        sockaddr_in6 socketAddress{.sin6_family = AF_INET6};
        memcpy(&socketAddress.sin6_addr, engineAddress.IPv6, sizeof engineAddress.IPv6);
        address.SetSockAddrIn6(&socketAddress);
    }
    else
    {
        const uint32_t networkOrder = htonl(engineAddress.IPv4);
        address.SetIPv4Address(&networkOrder);
    }
    return address;
}

Endpoints EndpointsOf(const SXAR_JOV_ENGINE_EVENT& event)
{
    const CXarSockAddrStorage source = ToSockAddr(event.connection.family, event.connection.source);
    const CXarSockAddrStorage destination = ToSockAddr(event.connection.family, event.connection.destination);
    XAR_LOG(LOG_FATAL, "[QEL][JOV]HandleJovEvent()[IPv6]Address Src=[%s],Dst=[%s]", source.ToString(),
            destination.ToString());

    const bool bGiven = event.dir == JOV_ENGINE_OUTBOUND || event.dir == JOV_ENGINE_INBOUND;
    if (bGiven ? event.dir == JOV_ENGINE_INBOUND : jov_IsLocalAddress(destination))
        return {JOV_LOG_INBOUND, destination, source};
    if (bGiven || jov_IsLocalAddress(source))
        return {JOV_LOG_OUTBOUND, source, destination};
    return {};
}

bool ConcernsThisMachine(const SXAR_JOV_ENGINE_EVENT& event, const Endpoints& ends)
{
    if (!g_bIpChanging && event.type == JOV_ENGINE_INTRUSION && event.subType == INTRUSION_OF_ANY_ADDRESS)
        return true;
    if (jov_IsLocalAddress(ends.local))
        return true;

    // A connection can be judged before it has been given its source address.
    return ends.direction == JOV_LOG_OUTBOUND &&
           (ends.local.IsUnspecified() || (ends.local.IsLoopback() && !ends.remote.IsLoopback()));
}

void FillMessage(SXAR_JOV_LOG_ITEM& record, const SXAR_JOV_ENGINE_EVENT& event)
{
    if (event.type != JOV_ENGINE_EXCEPTION_ACCEPT && event.type != JOV_ENGINE_EXCEPTION_RULE)
    {
        if (!MBWC::MBToWC(std::string(TextOf(event.eventmsg)).c_str(), record.szEventMessage, JOV_LOG_MESSAGE_SIZE))
            XAR_LOG(LOG_ERROR, "HandleJovEvent() fail to convert event message to UNICODE, error = %d", GetLastError());
    }
    else if (g_lpJovExceptionTable)
    {
        g_lpJovExceptionTable->GetExceptionRuleName(record.wSubType, record.szEventMessage, JOV_LOG_MESSAGE_SIZE);
        XAR_LOGW(LOG_ERROR, L"HandleJovEvent() subType = %d, exception rule name = %s", record.wSubType,
                 std::wstring(TextOf(record.szEventMessage)));
    }
}

SXAR_JOV_LOG_ITEM MakeRecord(const SXAR_JOV_ENGINE_EVENT& event, const Endpoints& ends, std::string_view path)
{
    const uint8_t protocol = event.connection.protocol;
    const bool bHasPorts = protocol == IPPROTO_TCP || protocol == IPPROTO_UDP;
    const bool bAccepted = event.type == JOV_ENGINE_EXCEPTION_RULE && event.Action == JOV_ACTION_ACCEPT;
    SXAR_JOV_LOG_ITEM record{.byStartMark = JOV_LOG_START_MARK,
                             .byDirection = ends.direction,
                             .wPort = bHasPorts ? event.connection.destinationPort : uint16_t{0},
                             .dwTime = LogTimeNow(),
                             .wProtocol = protocol,
                             .wEventType = static_cast<uint16_t>(bAccepted ? JOV_ENGINE_EXCEPTION_ACCEPT : event.type),
                             .wSubType = event.subType,
                             .byEndMark = JOV_LOG_END_MARK};
    CopyText(record.szLocalAddress, ends.local.ToString());
    CopyText(record.szRemoteAddress, ends.remote.ToString());
    CopyText(record.szProcessPath, path.substr(0, MAX_PATH));
    FillMessage(record, event);
    return record;
}

void RecordEvent(const SXAR_JOV_ENGINE_EVENT& event, JovLogKind kind, std::string_view path)
{
    const Endpoints ends = EndpointsOf(event);
    const SXAR_JOV_LOG_ITEM record = MakeRecord(event, ends, path);
    if (!g_lpJovLog)
        XAR_LOG(LOG_WARNING, "HandleJovEvent() g_lpJovLog is NULL.");
    else if (!ConcernsThisMachine(event, ends))
        XAR_LOG(LOG_WARNING, "HandleJovEvent()[IPv6] local host [%s] is not own", record.szLocalAddress);
    else
        g_lpJovLog->AddJovLog(kind, &record);
}

// What the rule's events carry as their subType; 0 when the rule cannot be read.
uint16_t ReadRuleNumber(uint16_t setIndex, uint16_t ruleIndex)
{
    SXAR_JOV_RULE rule{};
    const bool bRead = g_lpQelAdapter && g_lpQelAdapter->GetRule(setIndex, ruleIndex, &rule) == R_JOV_SUCCESS;
    return bRead ? rule.Access.Event.wRuleIndex : uint16_t{0};
}

} // namespace

int HandleJovEvent(const SXAR_JOV_ENGINE_EVENT* psEvent)
{
    if (!psEvent)
    {
        XAR_LOG(LOG_FATAL, "[QEL][JOV]HandleJovEvent() No FW event object returned from QEL.");
        return R_JOV_RIX_NO_EVENT;
    }
    if (IsQuarantineActive())
    {
        XAR_LOG(LOG_FATAL, "[QEL][JOV]HandleJovEvent() Discard any event report due to NetworkQuarantine Activation.");
        return R_JOV_SUCCESS;
    }

    const SXAR_JOV_ENGINE_EVENT& event = *psEvent;
    const std::string path = PathOf(event);
    LogReceivedEvent(event, path);
    jov_NoticeMailClient(path, event.connection.destinationPort);

    if (TextOf(event.eventmsg) == JOV_MONITOR_RULE_MESSAGE)
    {
        XAR_LOG(LOG_D, "%s - Skip logging for monitor rules", FUNCTION);
    }
    else if (event.type == JOV_ENGINE_LEVEL_DROP && AreLevelDropsSkipped())
    {
        XAR_LOG(LOG_D, "%s - skip level drop log", FUNCTION);
    }
    else if (event.type == JOV_ENGINE_ADDRESS_CHANGING)
    {
        g_bIpChanging = true;
    }
    else if (event.type == JOV_ENGINE_ADAPTERS_CHANGED)
    {
        jov_GetLocalIpList();
        jov_HandOverApplication();
    }
    else if (const std::optional<JovLogKind> kind = CountKindOf(event.type))
    {
        RecordEvent(event, *kind, path);
    }
    return R_JOV_SUCCESS;
}

void jov_ResetEngineEvents()
{
    g_bIpChanging = false;
    jov_ForgetMailClients();
}

int QelFwCallBack(uint32_t /*word*/, SXAR_JOV_ENGINE_EVENT* event)
{
    return jov_RunEngineCallback(__func__, [&] {
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]QelFwCallBack() enter.");
        return HandleJovEvent(event);
    });
}

int QelIdsCallBack(uint32_t word1, uint32_t word2, uint16_t subType, const SXAR_JOV_CONNECTION* connection)
{
    return jov_RunEngineCallback(__func__, [&] {
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]QelIdsCallBack() enter.");
        if (!connection)
        {
            XAR_LOG(LOG_FATAL, "[QEL][JOV]QelIdsCallBack() No IDS event object returned from QEL.");
            return R_JOV_RIX_NO_EVENT;
        }
        const SXAR_JOV_ENGINE_EVENT event{.word1 = word1,
                                          .word2 = word2,
                                          .type = JOV_ENGINE_INTRUSION,
                                          .subType = subType,
                                          .connection = *connection};
        return HandleJovEvent(&event);
    });
}

int QelPymCallBack(uint32_t word1, uint32_t word2, const char* message, const SXAR_JOV_CONNECTION* connection)
{
    return jov_RunEngineCallback(__func__, [&] {
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]QelPymCallBack() enter.");
        if (!connection)
        {
            XAR_LOG(LOG_FATAL, "[QEL][JOV]QelPymCallBack() No PYM event object returned from QEL.");
            return R_JOV_RIX_NO_EVENT;
        }
        SXAR_JOV_ENGINE_EVENT event{
            .word1 = word1, .word2 = word2, .type = JOV_ENGINE_NETWORK_VIRUS, .connection = *connection};
        if (message)
            CopyText(event.eventmsg, {message, strnlen(message, JOV_VIRUS_MESSAGE_SIZE)});
        return HandleJovEvent(&event);
    });
}

int QelApfCallback(uint32_t /*word*/, const SXAR_JOV_APF_EVENT* decision)
{
    constexpr const char* NAME = "QelApfCallback";
    return jov_RunEngineCallback(NAME, [&] {
        XAR_LOG(LOG_D, "%s - [QEL][JOV]QelApfCallback() enter.", NAME);
        if (!decision)
            return HandleJovEvent(nullptr);

        SXAR_JOV_ENGINE_EVENT event{.word1 = decision->word1,
                                    .word2 = decision->word2,
                                    .type = JOV_ENGINE_LEVEL_DROP,
                                    .subType = ReadRuleNumber(decision->ruleSetIndex, decision->ruleIndex),
                                    .connection = decision->connection,
                                    .dir = decision->dir,
                                    .pathIsWide = 1};
        memcpy(event.path, decision->widePath, sizeof event.path);
        return HandleJovEvent(&event);
    });
}
