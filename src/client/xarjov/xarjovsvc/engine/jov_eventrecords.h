// The records in which the engine reports traffic. None of their texts is sure to be terminated.
#pragma once

#include <cstddef>
#include <cstdint>

enum JovEngineEventType : uint32_t
{
    // Traffic that a rule handled: one of the eight low bits. Three of them mean something to the service.
    JOV_ENGINE_RULE_EVENTS = 0xFF,
    JOV_ENGINE_LEVEL_DROP = 0x8, // also the application filter's decisions
    JOV_ENGINE_EXCEPTION_ACCEPT = 0x10,
    JOV_ENGINE_EXCEPTION_RULE = 0x20,

    JOV_ENGINE_INTRUSION = 0x200,
    JOV_ENGINE_ADDRESS_CHANGING = 0x400,
    JOV_ENGINE_ADAPTERS_CHANGED = 0x800,
    JOV_ENGINE_NETWORK_VIRUS = 0x4000,
};

// Unlike a rule's direction, 1 is outbound here. Any other value leaves the direction open.
inline constexpr uint8_t JOV_ENGINE_OUTBOUND = 1;
inline constexpr uint8_t JOV_ENGINE_INBOUND = 2;

// Every family but this one counts as IPv4.
inline constexpr uint16_t JOV_FAMILY_IPV6 = 0x86DD;

inline constexpr size_t JOV_EVENT_PATH_LENGTH = 261;
inline constexpr size_t JOV_VIRUS_MESSAGE_SIZE = 64;

#pragma pack(push, 1)

union SXAR_JOV_EVENT_ADDRESS
{
    uint8_t IPv6[16]; // network byte order
    uint32_t IPv4;    // host byte order
};

struct SXAR_JOV_CONNECTION
{
    uint16_t family;
    SXAR_JOV_EVENT_ADDRESS source;
    SXAR_JOV_EVENT_ADDRESS destination;
    uint8_t protocol;
    uint16_t sourcePort;      // ICMP: the identifier
    uint16_t destinationPort; // ICMP: the type in the low byte, the code in the high one
};

struct SXAR_JOV_ENGINE_EVENT
{
    uint16_t reserved1;
    uint32_t word1;
    uint32_t word2;
    uint32_t type;
    uint16_t subType; // the rule's Access.Event.wRuleIndex, or the kind of intrusion
    uint16_t reserved2;
    SXAR_JOV_CONNECTION connection;
    uint8_t dir;
    uint8_t pathIsWide; // only 1 means wide
    union
    {
        char path[JOV_EVENT_PATH_LENGTH * sizeof(wchar_t)];
        wchar_t widePath[JOV_EVENT_PATH_LENGTH];
    };
    char eventmsg[113];
    uint32_t Action; // 1 when the rule accepted the traffic
    uint8_t reserved3[33];
};

// A decision of the application filter, as far as the service reads it.
struct SXAR_JOV_APF_EVENT
{
    uint32_t word1;
    uint32_t word2;
    uint8_t reserved1[8];
    uint8_t dir;
    uint8_t reserved2[9];
    wchar_t widePath[JOV_EVENT_PATH_LENGTH];
    SXAR_JOV_CONNECTION connection;
    uint16_t ruleSetIndex;
    uint16_t ruleIndex;
};

#pragma pack(pop)

static_assert(sizeof(SXAR_JOV_CONNECTION) == 39 && offsetof(SXAR_JOV_CONNECTION, source) == 2 &&
              offsetof(SXAR_JOV_CONNECTION, destination) == 18 && offsetof(SXAR_JOV_CONNECTION, protocol) == 34 &&
              offsetof(SXAR_JOV_CONNECTION, sourcePort) == 35 && offsetof(SXAR_JOV_CONNECTION, destinationPort) == 37);
static_assert(sizeof(SXAR_JOV_ENGINE_EVENT) == 731 && offsetof(SXAR_JOV_ENGINE_EVENT, word1) == 2 &&
              offsetof(SXAR_JOV_ENGINE_EVENT, type) == 10 && offsetof(SXAR_JOV_ENGINE_EVENT, subType) == 14 &&
              offsetof(SXAR_JOV_ENGINE_EVENT, connection) == 18 && offsetof(SXAR_JOV_ENGINE_EVENT, dir) == 57 &&
              offsetof(SXAR_JOV_ENGINE_EVENT, path) == 59 && offsetof(SXAR_JOV_ENGINE_EVENT, eventmsg) == 581 &&
              offsetof(SXAR_JOV_ENGINE_EVENT, Action) == 694);
static_assert(sizeof(SXAR_JOV_APF_EVENT) == 591 && offsetof(SXAR_JOV_APF_EVENT, dir) == 16 &&
              offsetof(SXAR_JOV_APF_EVENT, widePath) == 26 && offsetof(SXAR_JOV_APF_EVENT, connection) == 548 &&
              offsetof(SXAR_JOV_APF_EVENT, ruleSetIndex) == 587 && offsetof(SXAR_JOV_APF_EVENT, ruleIndex) == 589);
