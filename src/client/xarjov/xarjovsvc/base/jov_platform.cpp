#include "base/jov_platform.h"

#include "common/debug_log.h"
#include "common/seam.h"
#include "common/text.h"

OSVERSIONINFOEXA g_osVersion;
DWORD g_dwPlatformID;
DWORD g_dwOperationSystemID;

namespace
{

bool QueryVersion(DWORD recordSize)
{
    g_osVersion = {.dwOSVersionInfoSize = recordSize};
    return g_seam.GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&g_osVersion));
}

// Systems without the extended record name their service pack only in words.
WORD ServicePackFromText()
{
    constexpr std::string_view LABEL = "SERVICE PACK";
    const std::string text = ToUpper(TextOf(g_osVersion.szCSDVersion));
    const size_t label = text.find(LABEL);
    const size_t number = label + LABEL.size() + 1;
    return label != text.npos && number < text.size() ? static_cast<WORD>(atoi(&text[number])) : 0;
}

} // namespace

bool jov_GetOS()
{
    if (!QueryVersion(sizeof(OSVERSIONINFOEXA)))
    {
        if (!QueryVersion(sizeof(OSVERSIONINFOA)))
        {
            XAR_LOG(LOG_FATAL, "jov_GetOS() fail to get OS version, error = %d", GetLastError());
            return false;
        }
        g_osVersion.wServicePackMajor = ServicePackFromText();
    }

    const bool nt6 = g_osVersion.dwPlatformId == VER_PLATFORM_WIN32_NT && g_osVersion.dwMajorVersion >= 6;
    if (jov_IsWindows9x())
        g_dwPlatformID = JOV_PLATFORM_9X;
    else if (g_osVersion.wProductType != VER_NT_WORKSTATION)
        g_dwPlatformID = JOV_PLATFORM_SERVER;
    else
        g_dwPlatformID = nt6 ? JOV_PLATFORM_WORKSTATION_NT6 : JOV_PLATFORM_WORKSTATION_NT5;
    g_dwOperationSystemID = nt6 ? JOV_OS_NT6_OR_LATER : JOV_OS_BEFORE_NT6;

    XAR_LOG(LOG_DEBUG, "jov_GetOS() bRet = %d, g_dwPlatformID = 0x%x", TRUE, g_dwPlatformID);
    XAR_LOG(LOG_DEBUG, "jov_GetOS() g_dwOperationSystemID = 0x%x", g_dwOperationSystemID);
    return true;
}

bool jov_IsSupportedPlatform()
{
    const DWORD major = g_osVersion.dwMajorVersion;
    const bool beforeNt4Sp4 = g_osVersion.dwPlatformId == VER_PLATFORM_WIN32_NT &&
                              (major < 4 || (major == 4 && g_osVersion.wServicePackMajor < 4));
    if (!jov_IsWindows9x() && !beforeNt4Sp4)
        return true;
    XAR_LOG(LOG_FATAL, "jov_IsSupportedPlatform() JOV doesn't support this platform.");
    return false;
}

bool jov_IsWindows9x()
{
    return g_osVersion.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

std::string jov_GlobalObjectName(const char* name)
{
    return std::string(g_osVersion.dwMajorVersion >= 5 ? "Global\\" : "") + name;
}
