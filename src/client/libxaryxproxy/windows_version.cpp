#include "client/libxaryxproxy/windows_version.h"

#include "common/seam.h"

#include <utility>

namespace
{

bool IsWindowsAtLeast(DWORD major, DWORD minor)
{
    OSVERSIONINFOA version{sizeof version};
    return g_seam.GetVersionExA(&version) &&
           std::pair(version.dwMajorVersion, version.dwMinorVersion) >= std::pair(major, minor);
}

} // namespace

bool IsWindows7OrLater()
{
    return IsWindowsAtLeast(6, 1);
}

bool IsWindows8OrLater()
{
    return IsWindowsAtLeast(6, 2);
}

ProxyKind GetProxyKind()
{
    return IsWindows7OrLater() ? PROXY_KIND_KESTOR : PROXY_KIND_YXPROXY;
}
