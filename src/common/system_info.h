// What the machine is, as opposed to what a 32-bit process is shown.
#pragma once

#include "common/win32.h"

// False when `info` is null or the system cannot tell.
bool GetNativeSystemInfoCached(SYSTEM_INFO* info);

// x64 only: an ARM64 system answers no.
bool IsNative64BitWindows();

// As opposed to Windows 9x.
bool IsWindowsNT();
