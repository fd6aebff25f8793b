// Runs a console program to its end, and passes what it prints on to the diagnostic log.
#pragma once

#include "common/win32.h"

#include <string>

// True when the program ended in time. After a time-out it runs on, and `exitCode` is STILL_ACTIVE; when it
// cannot be started, `exitCode` is left alone. The time-out starts over once, with the program's first output.
bool SyncExecuteProcessForConsole(const std::wstring& commandLine, bool bShowConsole, DWORD& exitCode, DWORD timeoutMs);
