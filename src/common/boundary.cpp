#include "common/boundary.h"

namespace
{

constexpr DWORD WRITABLE = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD READABLE = WRITABLE | PAGE_READONLY | PAGE_EXECUTE_READ;

// Asks the memory manager. IsBadReadPtr would touch the pages, and trip their guards.
bool HasProtection(const void* address, size_t size, DWORD wanted)
{
    auto at = reinterpret_cast<uintptr_t>(address);
    if (at == 0 || size > UINTPTR_MAX - at)
        return false;

    for (const uintptr_t end = at + size; at < end;)
    {
        MEMORY_BASIC_INFORMATION region;
        if (!VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) || region.State != MEM_COMMIT ||
            !(region.Protect & wanted) || (region.Protect & PAGE_GUARD))
            return false;
        at = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    return true;
}

} // namespace

bool IsReadableMemory(const void* address, size_t size)
{
    return HasProtection(address, size, READABLE);
}

bool IsWritableMemory(const void* address, size_t size)
{
    return HasProtection(address, size, WRITABLE);
}
