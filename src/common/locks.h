// Owners of the Windows locking objects. All but mlock work with the standard guards.
#pragma once

#include "common/unique_resource.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

class CNonCopyable
{
public:
    CNonCopyable() = default;
    CNonCopyable(const CNonCopyable&) = delete;
    CNonCopyable& operator=(const CNonCopyable&) = delete;
    virtual ~CNonCopyable() = default;
};

class CCriticalSectionLocker : CNonCopyable
{
public:
    CCriticalSectionLocker() { InitializeCriticalSection(&m_section); }
    ~CCriticalSectionLocker() override { DeleteCriticalSection(&m_section); }

    void lock() { EnterCriticalSection(&m_section); }
    void unlock() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

using CAutoCriticalSectionLocker = std::lock_guard<CCriticalSectionLocker>;
using CSLock = CCriticalSectionLocker;

namespace UTIL
{

using ::CNonCopyable;
using CSingletonLocker = CCriticalSectionLocker;
using CAutoSingletonLocker = CAutoCriticalSectionLocker;

// A reader/writer lock. Not recursive.
class CXarSRWLock : CNonCopyable
{
public:
    void lock() { AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ReleaseSRWLockExclusive(&m_lock); }
    void lock_shared() { AcquireSRWLockShared(&m_lock); }
    void unlock_shared() { ReleaseSRWLockShared(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

} // namespace UTIL

// A wait for a mutex won it, also when its last owner ended without releasing it.
inline bool IsMutexWon(DWORD waitResult)
{
    return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED;
}

// A mutex that all processes of the machine know by its name.
class mlock : CNonCopyable
{
public:
    explicit mlock(const std::wstring& name) : m_mutex(CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str())) {}

    // False when the mutex could not be created or waited for.
    bool Acquire() { return m_mutex && IsMutexWon(WaitForSingleObjectEx(m_mutex.Get(), INFINITE, FALSE)); }
    void Release() { ReleaseMutex(m_mutex.Get()); }

private:
    UniqueHandle m_mutex;
};

// Owns a lock and holds it for a scope. When it cannot be had, the scope runs unguarded.
template <class Lock>
class AutoGuard : CNonCopyable
{
public:
    explicit AutoGuard(std::unique_ptr<Lock> lock) : m_lock(std::move(lock)), m_bHeld(m_lock && m_lock->Acquire()) {}

    ~AutoGuard() override
    {
        if (m_bHeld)
            m_lock->Release();
    }

private:
    std::unique_ptr<Lock> m_lock;
    bool m_bHeld;
};
