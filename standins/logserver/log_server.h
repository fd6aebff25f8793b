// The client's log server: the far end of the diagnostic log's pipe, and the owner of its level word.
#pragma once

#include "common/locks.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace standin
{

class LogServer : CNonCopyable
{
public:
    // Called on the server's thread with each message as it came, less its terminator.
    using Handler = std::function<void(const std::wstring& message)>;

    explicit LogServer(Handler handler);
    ~LogServer() override;

    // Returns once every message that was sent before has been handled.
    void Drain() const;

private:
    void Serve();

    Handler m_handler;
    UniqueHandle m_pipe;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

// Sets the machine's level word for as long as it lives.
class LogLevelWord : CNonCopyable
{
public:
    explicit LogLevelWord(uint32_t word);
    ~LogLevelWord() override;

private:
    UniqueHandle m_mapping;
    UniqueView m_view;
    uint32_t m_previous = 0;
};

} // namespace standin
