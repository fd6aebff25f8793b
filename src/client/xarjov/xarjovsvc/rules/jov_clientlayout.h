// Where the client is, and where it and a management server on the same machine are installed.
#pragma once

#include "common/win32.h"

#include <string>
#include <vector>

// The client's folder as the registry has it.
bool GetApplicationPath(std::wstring& path);

inline constexpr DWORD LOCATION_IN_OFFICE = 1;
DWORD GetCurrentLocation();

// A value under HKEY_LOCAL_MACHINE; 0 when it cannot be read.
DWORD JOVGetDWORDRegValue(const char* pszSection, const char* pszValueName);

// False when no management server with a web site is installed here.
bool GetServerSslPort(DWORD& port);

// The files from which the trusted zone takes the ports of a management server here; none without one.
std::vector<std::string> GetServerPortFiles();

// Resolves ".."; leaves `path` as it is when the two cannot be joined.
std::wstring& AppendPath(std::wstring& path, const std::wstring& relativePart);
