#include "engine/jov_rulerecords.h"

#include "base/jov_result.h"
#include "common/debug_log.h"
#include "common/text.h"

#include <cstring>

namespace
{

// By JovEventKind.
constexpr const char* EVENT_MESSAGES[] = {
    "",
    "InitialZone",
    "TrustZone",
    "SecurityLevelAccept",
    "SecurityLevelDrop",
    "NetworkVirus",
    "ExceptionRuleDrop",
    "OppRule",
    "Anchor",
};

SXAR_JOV_RULE_IP AddressBlock(JovIpType type, bool bNot, const CXarSockAddrStorage& from,
                              const CXarSockAddrStorage& to = {})
{
    SXAR_JOV_RULE_IP block{.Type = type};
    block.Ip.bNot = bNot;
    SockAddrToJovIp(&block.Ip.IpFrom, from);
    SockAddrToJovIp(&block.Ip.IpTo, to);
    return block;
}

SXAR_JOV_IP_ADDR IPv6Address(const in6_addr& bytes)
{
    SXAR_JOV_IP_ADDR address{.L3Proto = JOV_L3_IPV6};
    memcpy(address.IPv6, &bytes, sizeof address.IPv6);
    return address;
}

SXAR_JOV_RULE_IP PrefixBlock(const CXarSockAddrStorage& prefix, int16_t length)
{
    SXAR_JOV_RULE_IP block{.Type = JOV_IP_PREFIX};
    block.Ip.IpFrom = IPv6Address(prefix.GetIPv6Address());
    block.Ip.IpTo = {.L3Proto = JOV_L3_IPV6, .IPv6 = {static_cast<uint8_t>(length)}};
    return block;
}

} // namespace

int MakeJovRuleIp(SXAR_JOV_RULE_IP* block, const SXAR_JOV_IP_RANGE* lpsIPRange)
{
    const SXAR_JOV_IP_RANGE& range = *lpsIPRange;
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::MakeJovRuleIp() IP1=%s, IP2=%s, nType=%d", range.IP1.ToString(),
            range.IP2.ToString(), range.nType);

    switch (range.nType)
    {
    case JOV_RANGE_ANY:
        *block = AnyAddress();
        return R_JOV_SUCCESS;
    case JOV_RANGE_SINGLE:
    case JOV_RANGE_SINGLE_IPV6:
        *block = AddressBlock(JOV_IP_SINGLE, range.bNot, range.IP1);
        return R_JOV_SUCCESS;
    case JOV_RANGE_FROM_TO:
    case JOV_RANGE_FROM_TO_IPV6:
        *block = AddressBlock(JOV_IP_RANGE, range.bNot, range.IP1, range.IP2);
        return R_JOV_SUCCESS;
    case JOV_RANGE_NETMASK:
        *block = AddressBlock(JOV_IP_NETMASK, range.bNot, range.IP1, range.IP2);
        return R_JOV_SUCCESS;
    case JOV_RANGE_PREFIX_IPV6:
        *block = PrefixBlock(range.IP1, range.sPrefix);
        XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::MakeJovRuleIp()[IPv6] lpsIPRange->sPrefix=%d", range.sPrefix);
        return R_JOV_SUCCESS;
    }
    XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::MakeJovRuleIp() failed. R_JOV_RIX_IP_TYPE_NOT_SUPPORTED.");
    return R_JOV_RIX_IP_TYPE_NOT_SUPPORTED;
}

int SockAddrToJovIp(SXAR_JOV_IP_ADDR* engineAddress, const CXarSockAddrStorage& address)
{
    *engineAddress = {};
    if (address.IsIPv6())
    {
        *engineAddress = IPv6Address(address.GetIPv6Address());
        return R_JOV_SUCCESS;
    }
    if (!address.IsIPv4())
        return R_JOV_UNKNOWN_ADDRESS_FAMILY;

    uint32_t networkOrder = 0;
    address.GetIPv4Address(&networkOrder);
    engineAddress->L3Proto = JOV_L3_IPV4;
    engineAddress->IPv4 = ntohl(networkOrder);
    return R_JOV_SUCCESS;
}

const char* MakeEventMsg(uint32_t kind, char* message)
{
    if (!message)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::MakeEventMsg(...) invalid parameter.");
        return "";
    }
    memset(message, 0, sizeof(uint32_t));
    if (kind < std::size(EVENT_MESSAGES))
        CopyText(message, sizeof SXAR_JOV_RULE_EVENT::szMessage, EVENT_MESSAGES[kind]);
    return message;
}

void RemoveSpace(char* text, char from, char to)
{
    if (!text || !*text)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::RemoveSpace(...) with invalid parameter.");
        return;
    }

    char* end = text;
    for (const char* next = text; *next; ++next)
    {
        const char kept = *next == from ? to : *next;
        if (*next != ' ' && kept != '\0')
            *end++ = kept;
    }
    *end = '\0';
}

SXAR_JOV_RULE_IP AnyAddress()
{
    return {.Type = JOV_IP_ANY};
}

SXAR_JOV_RULE_IP OneAddress(const CXarSockAddrStorage& address)
{
    return AddressBlock(JOV_IP_SINGLE, false, address);
}

SXAR_JOV_RULE_IP AllAddressesBut(const CXarSockAddrStorage& address)
{
    return AddressBlock(JOV_IP_SINGLE, true, address);
}

SXAR_JOV_RULE_PORT AnyPort()
{
    return {.Type = JOV_PORT_ANY};
}

SXAR_JOV_RULE_PORT PortList(std::string_view ports)
{
    SXAR_JOV_RULE_PORT block{.Type = JOV_PORT_LIST};
    CopyText(block.szMultiPort, ports);
    return block;
}

SXAR_JOV_RULE_EVENT ReportedAs(JovEventKind kind)
{
    SXAR_JOV_RULE_EVENT event{.bEnable = TRUE, .dwType = kind};
    MakeEventMsg(kind, event.szMessage);
    return event;
}

JovL3Proto L3ProtoOf(const CXarSockAddrStorage& address)
{
    return address.IsIPv4() ? JOV_L3_IPV4 : address.IsIPv6() ? JOV_L3_IPV6 : JOV_L3_ANY;
}

SXAR_JOV_RULE MakeAccessRule(JovL3Proto l3Proto, JovL4Proto l4Proto, JovDirection direction, JovAction action)
{
    return {.bActive = TRUE,
            .Type = JOV_RULE_ACCESS,
            .Access = {.L3Proto = l3Proto,
                       .L4Proto = l4Proto,
                       .Direction = direction,
                       .SrcIp = AnyAddress(),
                       .DstIp = AnyAddress(),
                       .SrcPort = AnyPort(),
                       .DstPort = AnyPort(),
                       .Action = action}};
}

SXAR_JOV_RULE MakeAnchorRule(uint16_t index, JovDirection direction, JovAction action)
{
    SXAR_JOV_RULE rule = MakeAccessRule(JOV_L3_ANY, JOV_L4_ALL, direction, action);
    rule.wIndex = index;
    rule.Access.Event = ReportedAs(JOV_EVENT_ANCHOR);
    return rule;
}
