// XarPIPC.dll: the client's pipe IPC library. Results are 0 for success.
#pragma once

#include <cstdint>

using XIPC_HANDLE = struct XIPC_CHANNEL*;

struct XIPC_COMMAND
{
    uint32_t kind;
    uint32_t code;
    uint32_t size;
    void* data; // the payload; after a request was sent, the reply
};

extern "C" {
XIPC_HANDLE XIPC_Init(uint32_t reserved1, uint32_t reserved2, const char* channelName);
void XIPC_DeInit(XIPC_HANDLE* channel);

XIPC_COMMAND* XIPC_CreateCommand(XIPC_HANDLE channel, uint32_t kind, uint32_t code, uint32_t payloadSize);
int XIPC_CmdDataCopy(XIPC_COMMAND* command, const void* payload, uint32_t size);
int XIPC_SendData(XIPC_HANDLE channel, uint32_t target, XIPC_COMMAND* command);
void XIPC_FreeCommand(XIPC_COMMAND* command);
}
