#include "common/ipc.h"

#include "common/unique_resource.h"

#include <memory>

IpcResult SendIpcCommand(XIPC_HANDLE channel, const IpcCommand& command, std::span<const std::byte> payload,
                         const IpcLibrary& library)
{
    const std::unique_ptr<XIPC_COMMAND, decltype(library.FreeCommand)> message(
        library.CreateCommand(channel, command.kind, command.code, payload.size()), library.FreeCommand);
    if (!message)
        return {IpcResult::Create, -1};

    if (!payload.empty())
    {
        if (const int error = library.CmdDataCopy(message.get(), payload.data(), payload.size()))
            return {IpcResult::CopyPayload, error};
    }
    if (const int error = library.SendData(channel, command.target, message.get()))
        return {IpcResult::Send, error};

    IpcResult result;
    if (const auto* reply = static_cast<const std::byte*>(message->data); reply && command.kind == XIPC_KIND_REQUEST)
        result.reply.assign(reply, reply + message->size);
    return result;
}

IpcResult SendIpcCommandOnce(const char* channelName, const IpcCommand& command, std::span<const std::byte> payload,
                             const IpcLibrary& library)
{
    XIPC_HANDLE channel = library.Init(0, 0, channelName);
    const ScopeExit closeChannel([&] {
        if (channel)
            library.DeInit(&channel);
    });
    return SendIpcCommand(channel, command, payload, library);
}
