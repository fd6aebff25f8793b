// The compiler keeps every thread_local variable of the module through the two functions below. Its own versions
// store them under a key of its thread library, whose lock takes two semaphores at the first use after each load
// and never gives them back, so that a host that loads and unloads the module would lose them each time. These
// keep the values in one TLS slot of Windows, give a thread's values back when it ends, and all of them, with the
// slot, when the module is unloaded.
//
// Nothing here may throw or use a thread_local variable: both would come back here.
#include "common/win32.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <utility>

namespace
{

// The compiler's description of one variable. `index` is 0 until the variable is first used, then its place in
// each thread's array, from 1.
struct EmulatedVariable
{
    size_t size;
    size_t align;
    uintptr_t index;
    const void* initialValue;
};

struct ThreadValues
{
    ThreadValues* next;
    ThreadValues* previous;
    size_t capacity;
    void** values;
};

SRWLOCK g_lock = SRWLOCK_INIT;
DWORD g_slot = TLS_OUT_OF_INDEXES;
uintptr_t g_variables = 0;
ThreadValues* g_threads = nullptr; // so that an unload finds the values of threads that still run

[[noreturn]] void OutOfMemory()
{
    abort();
}

void* Allocated(void* block)
{
    if (!block)
        OutOfMemory();
    return block;
}

void Release(ThreadValues* thread)
{
    for (size_t i = 0; i < thread->capacity; ++i)
        _aligned_free(thread->values[i]);
    free(thread->values);
    free(thread);
}

uintptr_t GiveIndex(EmulatedVariable& variable)
{
    AcquireSRWLockExclusive(&g_lock);
    if (g_slot == TLS_OUT_OF_INDEXES)
    {
        const DWORD slot = TlsAlloc();
        if (slot == TLS_OUT_OF_INDEXES)
            OutOfMemory();
        __atomic_store_n(&g_slot, slot, __ATOMIC_RELEASE);
    }
    uintptr_t index = variable.index;
    if (index == 0)
        __atomic_store_n(&variable.index, index = ++g_variables, __ATOMIC_RELEASE);
    ReleaseSRWLockExclusive(&g_lock);
    return index;
}

ThreadValues* Grow(ThreadValues* thread, DWORD slot, uintptr_t index)
{
    const size_t capacity = index + index / 2 + 4;
    if (!thread)
    {
        thread = static_cast<ThreadValues*>(Allocated(calloc(1, sizeof(ThreadValues))));
        AcquireSRWLockExclusive(&g_lock);
        thread->next = g_threads;
        if (g_threads)
            g_threads->previous = thread;
        g_threads = thread;
        ReleaseSRWLockExclusive(&g_lock);
        TlsSetValue(slot, thread);
    }
    void** const values = static_cast<void**>(Allocated(realloc(thread->values, capacity * sizeof(void*))));
    memset(values + thread->capacity, 0, (capacity - thread->capacity) * sizeof(void*));
    thread->values = values;
    thread->capacity = capacity;
    return thread;
}

void* NewValue(const EmulatedVariable& variable)
{
    const size_t align = variable.align > sizeof(void*) ? variable.align : sizeof(void*);
    void* const value = Allocated(_aligned_malloc(variable.size, align));
    if (variable.initialValue)
        memcpy(value, variable.initialValue, variable.size);
    else
        memset(value, 0, variable.size);
    return value;
}

// Leaves the thread without values; another use starts afresh.
void ReleaseCurrentThread()
{
    const DWORD error = GetLastError();
    const DWORD slot = __atomic_load_n(&g_slot, __ATOMIC_ACQUIRE);
    auto* const thread = slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadValues*>(TlsGetValue(slot));
    if (thread)
    {
        TlsSetValue(slot, nullptr);
        AcquireSRWLockExclusive(&g_lock);
        (thread->previous ? thread->previous->next : g_threads) = thread->next;
        if (thread->next)
            thread->next->previous = thread->previous;
        ReleaseSRWLockExclusive(&g_lock);
        Release(thread);
    }
    SetLastError(error);
}

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_DETACH)
        ReleaseCurrentThread();
}

struct ThreadStorageRelease
{
    ~ThreadStorageRelease()
    {
        AcquireSRWLockExclusive(&g_lock);
        ThreadValues* thread = g_threads;
        const DWORD slot = g_slot;
        g_threads = nullptr;
        __atomic_store_n(&g_slot, TLS_OUT_OF_INDEXES, __ATOMIC_RELEASE);
        ReleaseSRWLockExclusive(&g_lock);

        while (thread)
            Release(std::exchange(thread, thread->next));

        // This empties the slot in every thread.
        if (slot != TLS_OUT_OF_INDEXES)
            TlsFree(slot);
    }
};

// Built before every other static object and so destroyed after them, whatever the link order: their
// destructors may still use thread_local variables.
const ThreadStorageRelease g_threadStorageRelease __attribute__((init_priority(101)));

} // namespace

// Windows calls what lies in these sections when a thread starts or ends. The letters sort after those of the
// runtime's own, which destroy the thread's thread_local objects: those still find their values.
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK g_threadStorageCallback = OnThreadEvent;

// The compiler declares both of them itself, with untyped pointers.
extern "C" void* __emutls_get_address(void* description)
{
    auto* const variable = static_cast<EmulatedVariable*>(description);
    const DWORD error = GetLastError();
    uintptr_t index = __atomic_load_n(&variable->index, __ATOMIC_ACQUIRE);
    DWORD slot = __atomic_load_n(&g_slot, __ATOMIC_ACQUIRE);

    // The slot is missing also after the unload's clean-up, when a late destructor would still have a value.
    if (index == 0 || slot == TLS_OUT_OF_INDEXES)
    {
        index = GiveIndex(*variable);
        slot = __atomic_load_n(&g_slot, __ATOMIC_ACQUIRE);
    }
    auto* thread = static_cast<ThreadValues*>(TlsGetValue(slot));
    if (!thread || thread->capacity < index)
        thread = Grow(thread, slot, index);
    void*& value = thread->values[index - 1];
    if (!value)
        value = NewValue(*variable);
    SetLastError(error);
    return value;
}

// For a variable that several objects declare: the largest size and alignment win.
extern "C" void __emutls_register_common(void* description, size_t size, size_t align, void* initialValue)
{
    auto* const variable = static_cast<EmulatedVariable*>(description);
    if (variable->size < size)
    {
        variable->size = size;
        variable->initialValue = nullptr;
    }
    if (variable->align < align)
        variable->align = align;
    if (initialValue && size == variable->size)
        variable->initialValue = initialValue;
}
