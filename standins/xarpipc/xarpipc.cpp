#include "companions/xarpipc.h"

#include "common/ipc.h"
#include "common/locks.h"
#include "standins/probe/probe.h"
#include "standins/xarpipc/ipc_control.h"

#include <algorithm>
#include <atomic>
#include <map>

struct XIPC_CHANNEL
{
    std::string name;
};

namespace
{

constexpr int REFUSED = -1;

struct Command : XIPC_COMMAND
{
    void SetData(std::string text)
    {
        bytes = std::move(text);
        size = bytes.size();
        data = bytes.empty() ? nullptr : bytes.data();
    }

    std::string bytes;
};

CCriticalSectionLocker g_lock;
std::vector<standin::SentCommand> g_sent;
std::map<uint32_t, std::string> g_replies;
std::atomic<int> g_openChannels;

} // namespace

XIPC_HANDLE XIPC_Init(uint32_t, uint32_t, const char* channelName)
{
    if (standin::Enter(__func__, channelName))
        return nullptr;
    ++g_openChannels;
    return new XIPC_CHANNEL{channelName};
}

void XIPC_DeInit(XIPC_HANDLE* channel)
{
    standin::Enter(__func__, (*channel)->name);
    --g_openChannels;
    delete std::exchange(*channel, nullptr);
}

XIPC_COMMAND* XIPC_CreateCommand(XIPC_HANDLE, uint32_t kind, uint32_t code, uint32_t payloadSize)
{
    if (standin::Enter(__func__, code))
        return nullptr;
    auto* command = new Command{{.kind = kind, .code = code}};
    command->SetData(std::string(payloadSize, '\0'));
    return command;
}

int XIPC_CmdDataCopy(XIPC_COMMAND* command, const void* payload, uint32_t size)
{
    STANDIN_CALL(command->code);
    if (size > command->size)
        return REFUSED;
    memcpy(command->data, payload, size);
    return 0;
}

int XIPC_SendData(XIPC_HANDLE channel, uint32_t target, XIPC_COMMAND* command)
{
    STANDIN_CALL(command->code);
    if (!channel)
        return REFUSED;

    auto& own = static_cast<Command&>(*command);
    const std::lock_guard lock(g_lock);
    if (standin::IsProbeOn())
        g_sent.push_back({channel->name, own.kind, own.code, target, own.bytes});
    if (own.kind == XIPC_KIND_REQUEST)
        own.SetData(g_replies[own.code]);
    return 0;
}

void XIPC_FreeCommand(XIPC_COMMAND* command)
{
    delete static_cast<Command*>(command);
}

std::vector<standin::SentCommand> standin::SentCommands(uint32_t code)
{
    const std::lock_guard lock(g_lock);
    std::vector<SentCommand> commands;
    std::ranges::copy_if(g_sent, std::back_inserter(commands), [&](auto& sent) { return !code || sent.code == code; });
    return commands;
}

void standin::SetIpcReply(uint32_t code, const std::string& reply)
{
    const std::lock_guard lock(g_lock);
    g_replies[code] = reply;
}

int standin::CountOpenIpcChannels()
{
    return g_openChannels;
}

void standin::ResetIpc()
{
    const std::lock_guard lock(g_lock);
    g_sent.clear();
    g_replies.clear();
}
