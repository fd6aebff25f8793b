// Conversion between multibyte and wide text. A null source counts as empty.
// `error`, where given, is written only on failure.
#pragma once

#include "common/win32.h"

#include <string>

namespace MBWC
{

// Empty on failure.
std::wstring MBToWCString(const char* source, DWORD* error = nullptr, UINT codePage = CP_ACP, DWORD flags = 0);
std::string WCToMBString(const wchar_t* source, DWORD* error = nullptr, UINT codePage = CP_ACP, DWORD flags = 0);

// These four return the converted length with its terminator, or 0 on failure.
int MBToWCAssign(const char* source, std::wstring& text, UINT codePage = CP_ACP, DWORD flags = 0,
                 DWORD* error = nullptr);
int WCToMBAssign(const wchar_t* source, std::string& text, UINT codePage = CP_ACP, DWORD flags = 0,
                 DWORD* error = nullptr);

// A buffer that is too small is left untouched.
int MBToWC(const char* source, wchar_t* buffer, int capacity, UINT codePage = CP_ACP, DWORD flags = 0);
int WCToMB(const wchar_t* source, char* buffer, int capacity, UINT codePage = CP_ACP, DWORD flags = 0);

} // namespace MBWC
