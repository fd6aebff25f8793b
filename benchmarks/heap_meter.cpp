// Replaces operator new and delete of this program, and so of the module that is linked into it.
#include "benchmarks/measure.h"
#include "common/unique_resource.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

namespace
{

// Only for the measuring thread, and never while a time is taken.
std::atomic<DWORD> g_meteredThread = 0;
int64_t g_held = 0;
int64_t g_peak = 0;

bool IsMetered()
{
    return g_meteredThread != 0 && g_meteredThread == GetCurrentThreadId();
}

} // namespace

void* operator new(size_t size)
{
    void* const block = malloc(size);
    if (!block)
        throw std::bad_alloc();
    if (IsMetered())
    {
        g_held += _msize(block);
        g_peak = std::max(g_peak, g_held);
    }
    return block;
}

void operator delete(void* block) noexcept
{
    if (block && IsMetered())
        g_held -= _msize(block);
    free(block);
}

void operator delete(void* block, size_t /*size*/) noexcept
{
    operator delete(block);
}

double AddedPeakOf(const std::function<void()>& work)
{
    g_held = g_peak = 0;
    g_meteredThread = GetCurrentThreadId();
    const ScopeExit stop([] { g_meteredThread = 0; });
    work();
    return static_cast<double>(g_peak);
}
