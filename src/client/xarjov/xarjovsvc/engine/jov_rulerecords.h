// The records in which rules travel to the engine, and the small operations on them.
#pragma once

#include "server/libnetcommutil/sock_addr_storage.h"

#include <cstddef>
#include <cstdint>

enum JovRuleType : uint32_t
{
    JOV_RULE_ACCESS = 1,
    JOV_RULE_PYM_EXCEPTION = 5,
};

enum JovL3Proto : uint32_t
{
    JOV_L3_ANY = 0,
    JOV_L3_IPV4 = AF_INET,
    JOV_L3_IPV6 = AF_INET6,
};

enum JovL4Proto : uint32_t
{
    JOV_L4_NONE = 0,
    JOV_L4_ICMP = 1,
    JOV_L4_TCP = 6,
    JOV_L4_UDP = 17,
    JOV_L4_ICMPV6 = 58,
    JOV_L4_TCP_AND_UDP = 0x10000,
    JOV_L4_ALL = 0xFFFFFFFF,
};

enum JovDirection : uint32_t
{
    JOV_DIRECTION_NONE = 0,
    JOV_DIRECTION_IN = 1,
    JOV_DIRECTION_OUT = 2,
    JOV_DIRECTION_BOTH = JOV_DIRECTION_IN | JOV_DIRECTION_OUT,
};

enum JovAction : uint32_t
{
    JOV_ACTION_NONE = 0,
    JOV_ACTION_ACCEPT = 1,
    JOV_ACTION_BLOCK = 2,
    JOV_ACTION_QUARANTINE = 8,

    // Only the engine knows what these do.
    JOV_ACTION_DEFAULT_RULE = 3,
    JOV_ACTION_POLICY_FLAG_0 = 6,
    JOV_ACTION_POLICY_FLAG_1 = 7,
};

enum JovEventKind : uint32_t
{
    JOV_EVENT_NONE = 0,
    JOV_EVENT_INITIAL_ZONE = 1,
    JOV_EVENT_TRUST_ZONE = 2,
    JOV_EVENT_LEVEL_ACCEPT = 3,
    JOV_EVENT_LEVEL_DROP = 4,
    JOV_EVENT_NETWORK_VIRUS = 5,
    JOV_EVENT_EXCEPTION_RULE = 6,
    JOV_EVENT_OPP_RULE = 7,
    JOV_EVENT_ANCHOR = 8,
};

// An unset type becomes "any" when the rule is handed to the engine.
enum JovIpType : uint32_t
{
    JOV_IP_UNSET = 0,
    JOV_IP_ANY = 1,
    JOV_IP_SINGLE = 2,
    JOV_IP_NETMASK = 3,
    JOV_IP_PREFIX = 4,
    JOV_IP_RANGE = 5,
    JOV_IP_SYSTEM_MACRO = 6,
    JOV_IP_MACRO = 7,
};

enum JovPortType : uint32_t
{
    JOV_PORT_UNSET = 0,
    JOV_PORT_ANY = 1,
    JOV_PORT_SINGLE = 2,
    JOV_PORT_RANGE = 3,
    JOV_PORT_LIST = 4,
    JOV_PORT_MACRO = 5,
};

inline constexpr uint16_t JOV_INDEX_FIRST_NAMED = 20001; // the rules whose names the log can show
inline constexpr uint16_t JOV_INDEX_LAST_NAMED = 30000;
inline constexpr uint16_t JOV_INDEX_BYPASS = 65534;
inline constexpr uint16_t JOV_INDEX_ANCHOR = 65535;

// The rule table's mail-port monitor rule, which the event handler knows by its message.
inline constexpr uint16_t JOV_MONITORED_MAIL_PORTS[] = {143, 993, 110, 995, 25, 465};
inline constexpr char JOV_MONITOR_RULE_MESSAGE[] = "ExceptionRuleMonitor";

#pragma pack(push, 1)

struct SXAR_JOV_IP_ADDR
{
    JovL3Proto L3Proto;
    union
    {
        uint8_t IPv6[16]; // network byte order
        uint32_t IPv4;    // host byte order
    };
};

struct SXAR_JOV_RULE_IP
{
    JovIpType Type;
    union
    {
        char szMacro[44];
        struct
        {
            uint32_t bNot;
            SXAR_JOV_IP_ADDR IpFrom;
            SXAR_JOV_IP_ADDR IpTo; // the end of a range, a mask, or in its first byte a prefix length
        } Ip;
    };
};

struct SXAR_JOV_RULE_PORT
{
    JovPortType Type;
    union
    {
        char szMultiPort[129]; // such as "80,443,8000-8080"
        struct
        {
            uint32_t bNot;
            uint16_t wPortFrom;
            uint16_t wPortTo;
        } Port;
    };
};

struct SXAR_JOV_RULE_EVENT
{
    uint32_t bEnable;
    JovEventKind dwType;
    uint16_t wRuleIndex; // comes back as the event's subType
    char szMessage[256];
};

struct SXAR_JOV_RULE_ACCESS
{
    JovL3Proto L3Proto;
    JovL4Proto L4Proto;
    JovDirection Direction;
    SXAR_JOV_RULE_IP SrcIp;
    SXAR_JOV_RULE_IP DstIp;
    SXAR_JOV_RULE_PORT SrcPort;
    SXAR_JOV_RULE_PORT DstPort;
    JovAction Action;
    SXAR_JOV_RULE_EVENT Event;
    wchar_t wszAppName[261]; // empty: any program
    uint8_t byHash[20];
    uint32_t bCalcHash;
    uint8_t reserved[1515];
};

// A network-virus exception. The engine gives the numbered words their meaning.
struct SXAR_JOV_RULE_PYM
{
    JovL3Proto L3Proto;
    SXAR_JOV_RULE_IP SrcIp;
    SXAR_JOV_RULE_IP DstIp;
    SXAR_JOV_RULE_PORT SrcPort;
    SXAR_JOV_RULE_PORT DstPort;
    uint32_t dwEngineWords[8];
    uint16_t reserved;
    char szMessage[256];
};

// Start every rule from `SXAR_JOV_RULE rule{}`, which is all zeros.
struct SXAR_JOV_RULE
{
    uint16_t wIndex;
    wchar_t wszName[64];
    uint16_t reserved;
    uint32_t bActive;
    JovRuleType Type;
    union
    {
        SXAR_JOV_RULE_ACCESS Access;
        SXAR_JOV_RULE_PYM Pym;
    };
};

struct SXAR_JOV_RULESET
{
    uint16_t wIndex; // 0 until the engine has created the set
    uint8_t reserved[2979];
};

#pragma pack(pop)

// The engine's index of each rule set, 0 for none, in the order in which the engine consults them.
struct SXAR_JOV_RULESET_INDEX
{
    uint16_t Pym;
    uint16_t InitialSet;
    uint16_t TrustZone;
    uint16_t Opp;
    uint16_t BaseEx;
    uint16_t ProfileEx;
    uint16_t SecurityLevel;
    uint16_t Anchor;
    uint32_t Count;
};

static_assert(sizeof(SXAR_JOV_IP_ADDR) == 20);
static_assert(sizeof(SXAR_JOV_RULE_IP) == 48 && offsetof(SXAR_JOV_RULE_IP, Ip.IpFrom) == 8 &&
              offsetof(SXAR_JOV_RULE_IP, Ip.IpTo) == 28);
static_assert(sizeof(SXAR_JOV_RULE_PORT) == 133 && offsetof(SXAR_JOV_RULE_PORT, szMultiPort) == 4 &&
              offsetof(SXAR_JOV_RULE_PORT, Port.wPortFrom) == 8);
static_assert(sizeof(SXAR_JOV_RULE) == 2845 && offsetof(SXAR_JOV_RULE, bActive) == 132);
static_assert(offsetof(SXAR_JOV_RULE, Access.L3Proto) == 140 && offsetof(SXAR_JOV_RULE, Access.SrcIp) == 152 &&
              offsetof(SXAR_JOV_RULE, Access.DstIp) == 200 && offsetof(SXAR_JOV_RULE, Access.SrcPort) == 248 &&
              offsetof(SXAR_JOV_RULE, Access.DstPort) == 381 && offsetof(SXAR_JOV_RULE, Access.Action) == 514 &&
              offsetof(SXAR_JOV_RULE, Access.Event.szMessage) == 528 &&
              offsetof(SXAR_JOV_RULE, Access.wszAppName) == 784 && offsetof(SXAR_JOV_RULE, Access.byHash) == 1306 &&
              offsetof(SXAR_JOV_RULE, Access.bCalcHash) == 1326);
static_assert(offsetof(SXAR_JOV_RULE, Pym.SrcIp) == 144 && offsetof(SXAR_JOV_RULE, Pym.SrcPort) == 240 &&
              offsetof(SXAR_JOV_RULE, Pym.dwEngineWords) == 506 && offsetof(SXAR_JOV_RULE, Pym.szMessage) == 540);
static_assert(sizeof(SXAR_JOV_RULESET) == 2981);
static_assert(sizeof(SXAR_JOV_RULESET_INDEX) == 20 && offsetof(SXAR_JOV_RULESET_INDEX, Count) == 16);

// How policies and rule builders describe an address.
enum JovRangeType : int32_t
{
    JOV_RANGE_ANY = 1,
    JOV_RANGE_SINGLE = 2,
    JOV_RANGE_FROM_TO = 3,
    JOV_RANGE_NETMASK = 4,
    JOV_RANGE_SINGLE_IPV6 = 5,
    JOV_RANGE_FROM_TO_IPV6 = 6,
    JOV_RANGE_PREFIX_IPV6 = 7,
};

struct SXAR_JOV_IP_RANGE
{
    JovRangeType nType;
    bool bNot;
    CXarSockAddrStorage IP1;
    CXarSockAddrStorage IP2;
    int16_t sPrefix;
};

// 0 or R_JOV_RIX_IP_TYPE_NOT_SUPPORTED.
int MakeJovRuleIp(SXAR_JOV_RULE_IP* block, const SXAR_JOV_IP_RANGE* lpsIPRange);

// 0 or R_JOV_UNKNOWN_ADDRESS_FAMILY.
int SockAddrToJovIp(SXAR_JOV_IP_ADDR* engineAddress, const CXarSockAddrStorage& address);

// Writes the kind's text into a rule's szMessage and returns it.
const char* MakeEventMsg(uint32_t kind, char* message);

// Drops spaces, and turns `from` into `to` or, when that is 0, drops it too.
void RemoveSpace(char* text, char from, char to);

// The pieces that rules are made of.
SXAR_JOV_RULE_IP AnyAddress();
SXAR_JOV_RULE_IP OneAddress(const CXarSockAddrStorage& address);
SXAR_JOV_RULE_IP AllAddressesBut(const CXarSockAddrStorage& address);
SXAR_JOV_RULE_PORT AnyPort();
SXAR_JOV_RULE_PORT PortList(std::string_view ports); // the caller sees to it that the text fits
SXAR_JOV_RULE_EVENT ReportedAs(JovEventKind kind);
JovL3Proto L3ProtoOf(const CXarSockAddrStorage& address);

// An active access rule for any address and any port, without an event.
SXAR_JOV_RULE MakeAccessRule(JovL3Proto l3Proto, JovL4Proto l4Proto, JovDirection direction, JovAction action);

// A rule of the anchor set, which catches all that no other set has decided.
SXAR_JOV_RULE MakeAnchorRule(uint16_t index, JovDirection direction, JovAction action);
