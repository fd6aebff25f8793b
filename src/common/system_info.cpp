#include "common/system_info.h"

#include "common/locks.h"
#include "common/seam.h"

#include <optional>

bool GetNativeSystemInfoCached(SYSTEM_INFO* info)
{
    if (!info)
        return false;

    static CSLock cacheLock;
    static std::optional<SYSTEM_INFO> cached;
    const std::lock_guard lock(cacheLock);
    if (!cached)
    {
        const UniqueModule kernel(LoadLibraryA("kernel32"));
        decltype(GetNativeSystemInfo)* query = nullptr;
        if (!kernel || !FindExport(kernel.Get(), "GetNativeSystemInfo", query))
            return false;
        query(&cached.emplace());
    }
    *info = *cached;
    return true;
}

bool IsNative64BitWindows()
{
    SYSTEM_INFO info;
    return GetNativeSystemInfoCached(&info) && info.dwOemId == PROCESSOR_ARCHITECTURE_AMD64;
}

bool IsWindowsNT()
{
    OSVERSIONINFOA version{sizeof version};
    return !g_seam.GetVersionExA(&version) || version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}
