// What the XarPIPC.dll stand-in was asked to send. It keeps commands only while the probe is on.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace standin
{

struct SentCommand
{
    std::string channel;
    uint32_t kind;
    uint32_t code;
    uint32_t target;
    std::string payload;

    template <class Record>
    Record PayloadAs() const
    {
        if (payload.size() != sizeof(Record))
            throw std::length_error("the payload has " + std::to_string(payload.size()) + " bytes");
        Record record;
        memcpy(&record, payload.data(), sizeof record);
        return record;
    }
};

// In order; all of them, or those of one code.
std::vector<SentCommand> SentCommands(uint32_t code = 0);

// What requests of this code are answered with. Without one, the reply has no data.
void SetIpcReply(uint32_t code, const std::string& reply);

int CountOpenIpcChannels();

// Forgets commands and replies.
void ResetIpc();

} // namespace standin
