// The records of the firewall log, as they lie in files and travel to the rest of the client.
// Times are seconds since 1970-01-01 UTC. Texts that were read from a file may lack their terminator.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t JOV_LOG_START_MARK = 0xEF;
inline constexpr uint8_t JOV_LOG_END_MARK = 0xFE;
inline constexpr uint16_t JOV_LOG_EVENT_NETWORK_VIRUS = 0x4000;

inline constexpr size_t JOV_LOG_ADDRESS_SIZE = 65;
inline constexpr size_t JOV_LOG_PATH_SIZE = 520;
inline constexpr size_t JOV_LOG_MESSAGE_SIZE = 128;

enum JovLogDirection : uint8_t
{
    JOV_LOG_NO_DIRECTION = 0, // neither end is local; both address texts are empty
    JOV_LOG_OUTBOUND = 1,
    JOV_LOG_INBOUND = 2,
};

struct SXAR_JOV_LOG_ITEM
{
    uint8_t byStartMark;
    JovLogDirection byDirection;
    uint16_t wPort; // the destination port of TCP and UDP
    uint32_t dwTime;
    uint32_t dwOldLocalIp; // both always 0
    uint32_t dwOldRemoteIp;
    char szLocalAddress[JOV_LOG_ADDRESS_SIZE];
    char szRemoteAddress[JOV_LOG_ADDRESS_SIZE];
    char szProcessPath[JOV_LOG_PATH_SIZE];
    wchar_t szEventMessage[JOV_LOG_MESSAGE_SIZE];
    uint16_t wProtocol;
    uint16_t wEventType;
    uint16_t wSubType;
    uint8_t byEndMark;
    uint8_t padding[3];
};
static_assert(sizeof(SXAR_JOV_LOG_ITEM) == 932 && offsetof(SXAR_JOV_LOG_ITEM, dwTime) == 4 &&
              offsetof(SXAR_JOV_LOG_ITEM, szLocalAddress) == 16 && offsetof(SXAR_JOV_LOG_ITEM, szRemoteAddress) == 81 &&
              offsetof(SXAR_JOV_LOG_ITEM, szProcessPath) == 146 && offsetof(SXAR_JOV_LOG_ITEM, szEventMessage) == 666 &&
              offsetof(SXAR_JOV_LOG_ITEM, wProtocol) == 922 && offsetof(SXAR_JOV_LOG_ITEM, byEndMark) == 928);

// What clients without IPv6 wrote.
struct SXAR_JOV_OLD_LOG_ITEM
{
    uint8_t byStartMark;
    JovLogDirection byDirection;
    uint16_t wPort;
    uint32_t dwTime;
    uint32_t dwLocalIp; // both in host byte order
    uint32_t dwRemoteIp;
    char szProcessPath[JOV_LOG_PATH_SIZE];
    wchar_t szEventMessage[JOV_LOG_MESSAGE_SIZE];
    uint16_t wProtocol;
    uint16_t wEventType;
    uint16_t wSubType;
    uint8_t byEndMark;
    uint8_t padding;
};
static_assert(sizeof(SXAR_JOV_OLD_LOG_ITEM) == 800 && offsetof(SXAR_JOV_OLD_LOG_ITEM, dwLocalIp) == 8 &&
              offsetof(SXAR_JOV_OLD_LOG_ITEM, szProcessPath) == 16 &&
              offsetof(SXAR_JOV_OLD_LOG_ITEM, szEventMessage) == 536 &&
              offsetof(SXAR_JOV_OLD_LOG_ITEM, wProtocol) == 792 && offsetof(SXAR_JOV_OLD_LOG_ITEM, byEndMark) == 798);

// A record of either form begins and ends with its mark. Bytes without them, such as a crash leaves, are no record.
template <class Record>
constexpr bool HasRecordMarks(const Record& record)
{
    return record.byStartMark == JOV_LOG_START_MARK && record.byEndMark == JOV_LOG_END_MARK;
}

// The equal network-virus events of one clock hour.
struct SXAR_JOV_NV_LOG_ITEM
{
    uint32_t dwStartTime;
    uint32_t dwEndTime;
    char szSourceAddress[JOV_LOG_ADDRESS_SIZE];
    char szDestinationAddress[JOV_LOG_ADDRESS_SIZE];
    uint8_t padding[2];
    uint32_t dwDirection;
    uint32_t dwCount;
    wchar_t szEventMessage[JOV_LOG_MESSAGE_SIZE];
};
static_assert(sizeof(SXAR_JOV_NV_LOG_ITEM) == 404 && offsetof(SXAR_JOV_NV_LOG_ITEM, szSourceAddress) == 8 &&
              offsetof(SXAR_JOV_NV_LOG_ITEM, szDestinationAddress) == 73 &&
              offsetof(SXAR_JOV_NV_LOG_ITEM, dwDirection) == 140 &&
              offsetof(SXAR_JOV_NV_LOG_ITEM, szEventMessage) == 148);

struct JovEventCounts
{
    uint32_t filter;
    uint32_t ids;
    uint32_t netVirus;

    bool operator==(const JovEventCounts&) const = default;
};

// The payload of IPC_CMD_FWL_SEND_LOG_COUNT.
struct SXAR_JOV_LOG_COUNT
{
    uint32_t dwTime;
    JovEventCounts period; // since the last report
    JovEventCounts total;  // not yet acknowledged by the client
};
static_assert(sizeof(SXAR_JOV_LOG_COUNT) == 28 && offsetof(SXAR_JOV_LOG_COUNT, period) == 4 &&
              offsetof(SXAR_JOV_LOG_COUNT, total) == 16);

// The payload of IPC_CMD_FWL_SEND_LOG_DATA and IPC_CMD_FWL_SEND_NV_LOG_DATA.
struct SXAR_JOV_LOG_REPORT
{
    char szPackPath[264];
    SXAR_JOV_LOG_COUNT count;
};
static_assert(sizeof(SXAR_JOV_LOG_REPORT) == 292 && offsetof(SXAR_JOV_LOG_REPORT, count) == 264);

// The payload of IPC_CMD_FW_ALERT.
struct SXAR_JOV_ALERT
{
    uint32_t dwTime;
    char szRemoteAddress[JOV_LOG_ADDRESS_SIZE];
    uint8_t padding[3];
    uint32_t dwProtocol;
    char szProcessPath[JOV_LOG_PATH_SIZE];
    uint32_t dwPort;
};
static_assert(sizeof(SXAR_JOV_ALERT) == 600 && offsetof(SXAR_JOV_ALERT, szRemoteAddress) == 4 &&
              offsetof(SXAR_JOV_ALERT, dwProtocol) == 72 && offsetof(SXAR_JOV_ALERT, szProcessPath) == 76 &&
              offsetof(SXAR_JOV_ALERT, dwPort) == 596);
