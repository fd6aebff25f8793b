#include "base/jov_sync.h"

#include "common/boundary.h"
#include "common/seam.h"

#include <process.h>

namespace
{

// How often a waiter looks whether the owner is still alive.
constexpr DWORD OWNER_CHECK_INTERVAL_MS = 50;

constexpr DWORD TERMINATION_WAIT_MS = 1000;

// Never freed: the open handle is what keeps Windows from giving the id to another thread.
struct TerminatedThread
{
    DWORD id;
    HANDLE handle;
    const TerminatedThread* next;
};

constinit std::atomic<const TerminatedThread*> g_terminatedThreads;

struct ThreadStart
{
    const char* name;
    std::function<void()> body;
};

unsigned WINAPI RunThread(void* parameter)
{
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
    return GuardBoundary(start->name, 1u, [&] {
        start->body();
        return 0u;
    });
}

} // namespace

bool WasThreadTerminated(DWORD threadId)
{
    for (const TerminatedThread* thread = g_terminatedThreads; thread; thread = thread->next)
    {
        if (thread->id == threadId)
            return WaitForSingleObject(thread->handle, 0) == WAIT_OBJECT_0;
    }
    return false;
}

bool CXarJovLock::TryTake(DWORD from)
{
    if (!m_owner.compare_exchange_strong(from, GetCurrentThreadId()))
        return false;
    m_depth = 1;
    return true;
}

void CXarJovLock::lock()
{
    if (m_owner == GetCurrentThreadId())
    {
        ++m_depth;
        return;
    }
    if (TryTake(0))
        return;

    ++m_waiters;
    for (;;)
    {
        const DWORD owner = m_owner;
        if ((owner == 0 || WasThreadTerminated(owner)) && TryTake(owner))
            break;
        WaitForSingleObject(m_released.Get(), OWNER_CHECK_INTERVAL_MS);
    }
    --m_waiters;
}

void CXarJovLock::unlock()
{
    if (--m_depth != 0)
        return;
    m_owner = 0;
    if (m_waiters != 0)
        SetEvent(m_released.Get());
}

bool CXarJovThread::Start(const char* name, std::function<void()> body)
{
    auto start = std::make_unique<ThreadStart>(name, std::move(body));
    m_thread.Reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunThread, start.get(), 0, nullptr)));
    if (m_thread)
        start.release();
    return IsStarted();
}

bool CXarJovThread::Join(DWORD timeoutMs)
{
    if (m_thread && g_seam.WaitForSingleObject(m_thread.Get(), timeoutMs) == WAIT_OBJECT_0)
        m_thread.Reset();
    return !m_thread;
}

void CXarJovThread::Terminate()
{
    if (!m_thread)
        return;

    // Allocated first: the thread may die inside the heap.
    auto* terminated = new TerminatedThread{GetThreadId(m_thread.Get()), m_thread.Release(), g_terminatedThreads};
    while (!g_terminatedThreads.compare_exchange_weak(terminated->next, terminated))
    {
    }
    TerminateThread(terminated->handle, static_cast<DWORD>(-1));
    WaitForSingleObject(terminated->handle, TERMINATION_WAIT_MS);
}
