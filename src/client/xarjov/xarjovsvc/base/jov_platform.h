// Which Windows the service runs on.
#pragma once

#include "common/win32.h"

#include <string>

// The client platform as the policy library knows it.
enum JovPlatformId : DWORD
{
    JOV_PLATFORM_SERVER = 0x1000,
    JOV_PLATFORM_WORKSTATION_NT5 = 0x2000,
    JOV_PLATFORM_9X = 0x4000,
    JOV_PLATFORM_WORKSTATION_NT6 = 0xA000,
};

// The two families of filter drivers.
enum JovOsFamily : DWORD
{
    JOV_OS_BEFORE_NT6 = 1,
    JOV_OS_NT6_OR_LATER = 2,
};

// Filled by jov_GetOS.
extern OSVERSIONINFOEXA g_osVersion;
extern DWORD g_dwPlatformID;
extern DWORD g_dwOperationSystemID;

// False when the version cannot be read; the two ids then stay as they were.
bool jov_GetOS();
bool jov_IsSupportedPlatform();
bool jov_IsWindows9x();

// The name under which all logon sessions find an event, on systems that have more than one.
std::string jov_GlobalObjectName(const char* name);
