// The service's threads, and locks that survive a thread which had to be terminated.
#pragma once

#include "common/locks.h"

#include <atomic>
#include <functional>

// A recursive lock like a critical section, except that a waiter takes it over from an owner that
// CXarJovThread::Terminate has killed. Keep what it guards consistent across every call that can block.
class CXarJovLock : CNonCopyable
{
public:
    void lock();
    void unlock();

private:
    bool TryTake(DWORD from);

    std::atomic<DWORD> m_owner = 0;
    std::atomic<int> m_waiters = 0;
    int m_depth = 0;
    UniqueHandle m_released{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

// One background thread at a time. For use by one controlling thread.
class CXarJovThread
{
public:
    // False with the last error set. No exception leaves `body`; `name` is for the log.
    bool Start(const char* name, std::function<void()> body);

    // From Start until a successful Join or Terminate.
    bool IsStarted() const { return static_cast<bool>(m_thread); }

    // True when the thread has ended within the time, or there is none.
    bool Join(DWORD timeoutMs);

    // The last resort, after a failed Join.
    void Terminate();

private:
    UniqueHandle m_thread;
};

bool WasThreadTerminated(DWORD threadId);
