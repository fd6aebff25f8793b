// The engine's own declarations of the records that it exchanges. They are kept apart from the module's on
// purpose: a layout mistake on either side then shows as a wrong verdict.
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin::record
{

inline constexpr uint32_t FAMILY_ANY = 0;
inline constexpr uint32_t FAMILY_IPV4 = 2;
inline constexpr uint32_t FAMILY_IPV6 = 23;

// Both values lie above 255, so neither can be mistaken for a protocol number in the one-byte
// field of a Connection.
inline constexpr uint32_t PROTOCOL_ANY = 0xFFFFFFFF;
inline constexpr uint32_t PROTOCOL_TCP_AND_UDP = 0x10000;

// The directions are bits: 1 and 2 together give 3, which stands for both.
inline constexpr uint32_t DIRECTION_IN = 1;
inline constexpr uint32_t DIRECTION_OUT = 2;

inline constexpr uint32_t KIND_ACCESS = 1;
inline constexpr uint32_t KIND_VIRUS_EXCEPTION = 5;

inline constexpr uint32_t ACTION_ALLOW = 1;
inline constexpr uint32_t ACTION_BLOCK = 2;
inline constexpr uint32_t ACTION_FIRST_POLICY_FLAG = 6;
inline constexpr uint32_t ACTION_SECOND_POLICY_FLAG = 7;
inline constexpr uint32_t ACTION_QUARANTINE = 8;

// Access.hashed: the program is matched by its name alone, or by its hash as well.
inline constexpr uint32_t PROGRAM_BY_NAME = 0;
inline constexpr uint32_t PROGRAM_BY_HASH = 1;

// Counting starts at 1, so a zeroed record has no known form.
enum class AddressForm : uint32_t
{
    ANY = 1,
    SINGLE,
    MASKED,
    PREFIX,
    RANGE,
};

enum class PortForm : uint32_t
{
    ANY = 1,
    SINGLE,
    RANGE,
    LIST,
};

#pragma pack(push, 1)

// Takes 16 bytes for either family. An IPv4 address fills only the first four, and the reader must
// learn the family from elsewhere, since the union does not tell.
union AddressBytes
{
    uint8_t ipv6[16];
    uint32_t ipv4; // host byte order
};

struct Address
{
    uint32_t family;
    AddressBytes bytes;
};

// Two form words and two addresses of 20 bytes give the 48 bytes asserted below.
struct Addresses
{
    AddressForm form;
    uint32_t inverted;
    Address first;
    Address second;
};

// The form must be read before the union. The inverted flag shares its bytes with the first four
// characters of the list, so it means nothing when the form is LIST. The list is the longer
// member, which gives 4 + 129 = 133 bytes.
struct Ports
{
    PortForm form;
    union
    {
        char list[129];
        struct
        {
            uint32_t inverted;
            uint16_t first;
            uint16_t last;
        } range;
    };
};

struct Ends
{
    Addresses source;
    Addresses destination;
    Ports sourcePorts;
    Ports destinationPorts;
};

struct Access
{
    uint32_t protocol;
    uint32_t direction;
    Ends ends;
    uint32_t action;
    uint32_t reported;
    uint32_t eventKind;
    uint16_t eventIndex;
    char message[256];
    wchar_t program[261];
    uint8_t programHash[20];
    uint32_t hashed;
    uint8_t reserved[1515];
};

// The kind decides which member of the union holds. The fields before it take 144 bytes and Access
// takes 2701, hence 2845 in all; a virus exception uses only the first 362 bytes of that room.
struct Rule
{
    uint16_t index;
    wchar_t name[64];
    uint16_t reserved;
    uint32_t active;
    uint32_t kind;
    uint32_t family;
    union
    {
        Access access;
        Ends virusException;
    };
};
// These hold only under one-byte packing. A field that changes its size must be made up for in a
// reserved block, or all that follows it moves.
static_assert(sizeof(Addresses) == 48 && sizeof(Ports) == 133 && sizeof(Rule) == 2845);
// The ends of an access rule start 8 bytes later than those of a virus exception, because protocol
// and direction come first.
static_assert(offsetof(Rule, virusException) == 144 && offsetof(Rule, access.ends) == 152 &&
              offsetof(Rule, access.action) == 514 && offsetof(Rule, access.program) == 784 &&
              offsetof(Rule, access.hashed) == 1326);

struct RuleSetHeader
{
    uint16_t index;
    uint8_t reserved[2979];
};

// Carries no family of its own beside the addresses; the EtherType is the field that can tell
// which member of AddressBytes applies.
struct Connection
{
    uint16_t etherType;
    AddressBytes source;
    AddressBytes destination;
    uint8_t protocol;
    uint16_t sourcePort;
    uint16_t destinationPort; // for ICMP the type, then the code
};
static_assert(sizeof(Connection) == 39);

// Events count directions the other way round.
inline constexpr uint8_t EVENT_OUTBOUND = 1;
inline constexpr uint8_t EVENT_INBOUND = 2;

// The connection starts at byte 18 and is 39 bytes long, which puts the direction at 57. The
// direction uses the EVENT_ values and not the DIRECTION_ ones, where 1 means inbound.
struct Event
{
    uint8_t head[10];
    uint32_t type;
    uint16_t subType;
    uint16_t reserved;
    Connection connection;
    uint8_t direction;
    uint8_t programIsWide;
    wchar_t program[261];
    char message[113];
    uint32_t accepted;
    uint8_t tail[33];
};
static_assert(sizeof(Event) == 731 && offsetof(Event, direction) == 57 && offsetof(Event, accepted) == 694);

struct ApplicationDecision
{
    uint8_t head[16];
    uint8_t direction;
    uint8_t reserved[9];
    wchar_t program[261];
    Connection connection;
    uint16_t set;
    uint16_t index;
};
static_assert(offsetof(ApplicationDecision, program) == 26 && offsetof(ApplicationDecision, set) == 587);

// The mask and the gateway are in different byte orders, so one conversion cannot serve both.
struct Adapter
{
    uint8_t head[65];
    uint32_t interfaceType;
    uint8_t reserved[133];
    uint32_t mask; // network byte order
    uint8_t mac[6];
    uint32_t gateway; // host byte order
    uint8_t gatewayMac[6];
    uint8_t tail[91];
};
static_assert(sizeof(Adapter) == 313 && offsetof(Adapter, mask) == 202 && offsetof(Adapter, gatewayMac) == 216);

struct Version
{
    uint8_t major;
    uint8_t minor;
    uint16_t build;
    uint8_t reserved[16];
};

struct VersionEx
{
    uint8_t head[26];
    uint16_t tdiMajor;
    uint16_t tdiMinor;
    uint16_t tdiBuild;
    uint8_t tail[14];
};
static_assert(sizeof(Version) == 20 && sizeof(VersionEx) == 46);

#pragma pack(pop)

} // namespace standin::record
