// The programs and addresses that the web proxy leaves alone. Each entry is a registry key named by its id.
// An id that is empty or holds a backslash would name another key, and is refused.
#pragma once

#include "client/libxaryxproxy/proxy_result.h"
#include "common/win32.h"

// R_YXPX_OK or R_YXPX_WHITE_LIST_FAILED.
int AddHttpNegativeRedirection(const wchar_t* entryId, const wchar_t* processFileName);
int AddHttpNegativeRedirection(const wchar_t* entryId, DWORD ipv4Address);

void RemoveWhiteListEntry(const wchar_t* entryId);

// The built-in entries, which are build settings.
void AddWhiteListToReg();
