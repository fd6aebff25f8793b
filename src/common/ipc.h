// The one way to send a command to another program of the client, and every command there is.
#pragma once

#include "companions/xarpipc.h"

#include <cstddef>
#include <span>
#include <vector>

enum IpcKind : uint32_t
{
    XIPC_KIND_NOTIFY = 1,
    XIPC_KIND_REQUEST = 3,
};

enum IpcTarget : uint32_t
{
    XIPC_TARGET_LISTENER = 1,
    XIPC_TARGET_SCAN_SERVICE = 2,
    XIPC_TARGET_MONITOR = 4,
    XIPC_TARGET_12 = 12,
    XIPC_TARGET_13 = 13,
    XIPC_TARGET_14 = 14,
};

struct IpcCommand
{
    uint32_t code;
    IpcKind kind;
    IpcTarget target;
};

inline constexpr IpcCommand IPC_CMD_FW_PROFILE_APPLIED{0x114, XIPC_KIND_NOTIFY, XIPC_TARGET_LISTENER};
inline constexpr IpcCommand IPC_CMD_FW_COMPONENT_UPDATED{0x201, XIPC_KIND_NOTIFY, XIPC_TARGET_LISTENER};
inline constexpr IpcCommand IPC_CMD_FW_POLICY_STATE{0x202, XIPC_KIND_NOTIFY, XIPC_TARGET_LISTENER};
inline constexpr IpcCommand IPC_CMD_FWL_SEND_LOG_COUNT{0x203, XIPC_KIND_NOTIFY, XIPC_TARGET_LISTENER};
inline constexpr IpcCommand IPC_CMD_FWL_SEND_LOG_DATA{0x204, XIPC_KIND_NOTIFY, XIPC_TARGET_LISTENER};
inline constexpr IpcCommand IPC_CMD_FWL_SEND_NV_LOG_DATA{0x205, XIPC_KIND_NOTIFY, XIPC_TARGET_LISTENER};
inline constexpr IpcCommand IPC_CMD_FW_SERVICE_START_FAILED{0x207, XIPC_KIND_NOTIFY, XIPC_TARGET_LISTENER};
inline constexpr IpcCommand IPC_CMD_FWL_REQUEST_LOG_TICKET{0x208, XIPC_KIND_REQUEST, XIPC_TARGET_LISTENER};
inline constexpr IpcCommand IPC_CMD_FW_CNQ_STATE{0x209, XIPC_KIND_NOTIFY, XIPC_TARGET_LISTENER};
inline constexpr IpcCommand IPC_CMD_FW_ALERT{0x401, XIPC_KIND_NOTIFY, XIPC_TARGET_MONITOR};
inline constexpr IpcCommand IPC_CMD_FW_STATUS_CHANGED{0x402, XIPC_KIND_NOTIFY, XIPC_TARGET_MONITOR};
inline constexpr IpcCommand IPC_CMD_FW_CNQ_ALERT{0x404, XIPC_KIND_NOTIFY, XIPC_TARGET_MONITOR};
inline constexpr IpcCommand IPC_CMD_PROMPT_REBOOT{0x712, XIPC_KIND_NOTIFY, XIPC_TARGET_MONITOR};
inline constexpr IpcCommand IPC_CMD_PROMPT_RESTART_IIS{0x715, XIPC_KIND_NOTIFY, XIPC_TARGET_MONITOR};
inline constexpr IpcCommand IPC_CMD_SHOW_SYSTEM_TRAY_ICON{0x717, XIPC_KIND_NOTIFY, XIPC_TARGET_MONITOR};
inline constexpr IpcCommand IPC_CMD_LOCK_RESOURCE{0x1F01, XIPC_KIND_REQUEST, XIPC_TARGET_SCAN_SERVICE};
inline constexpr IpcCommand IPC_CMD_LOCK_RESOURCE_UNPROTECTED{0x1F02, XIPC_KIND_REQUEST, XIPC_TARGET_SCAN_SERVICE};
inline constexpr IpcCommand IPC_CMD_NIC_CHANGED_12{0x2001, XIPC_KIND_NOTIFY, XIPC_TARGET_12};
inline constexpr IpcCommand IPC_CMD_NIC_CHANGED_13{0x2B01, XIPC_KIND_NOTIFY, XIPC_TARGET_13};
inline constexpr IpcCommand IPC_CMD_NIC_CHANGED_14{0x330F, XIPC_KIND_NOTIFY, XIPC_TARGET_14};
inline constexpr IpcCommand IPC_CMD_NEW_MAIL_CLIENT{0x3901, XIPC_KIND_NOTIFY, XIPC_TARGET_SCAN_SERVICE};

// The library's functions: the imported ones, unless a caller has looked them up itself.
struct IpcLibrary
{
    decltype(XIPC_Init)* Init = XIPC_Init;
    decltype(XIPC_DeInit)* DeInit = XIPC_DeInit;
    decltype(XIPC_CreateCommand)* CreateCommand = XIPC_CreateCommand;
    decltype(XIPC_CmdDataCopy)* CmdDataCopy = XIPC_CmdDataCopy;
    decltype(XIPC_SendData)* SendData = XIPC_SendData;
    decltype(XIPC_FreeCommand)* FreeCommand = XIPC_FreeCommand;
};

struct IpcResult
{
    enum Step
    {
        Done,
        Create,
        CopyPayload,
        Send,
    };

    Step failedStep = Done;
    int error = 0;
    std::vector<std::byte> reply; // of a request

    explicit operator bool() const { return failedStep == Done; }
};

template <class Record>
std::span<const std::byte> BytesOf(const Record& record)
{
    static_assert(std::is_trivially_copyable_v<Record> && !std::is_pointer_v<Record>);
    return std::as_bytes(std::span(&record, 1));
}

IpcResult SendIpcCommand(XIPC_HANDLE channel, const IpcCommand& command, std::span<const std::byte> payload = {},
                         const IpcLibrary& library = {});

// Opens a channel of that name for this one command.
IpcResult SendIpcCommandOnce(const char* channelName, const IpcCommand& command,
                             std::span<const std::byte> payload = {}, const IpcLibrary& library = {});
