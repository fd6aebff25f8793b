// Whether a file carries the maker's code signature, and a load that follows only from that check.
#pragma once

#include "common/maker.h"
#include "common/win32.h"

#include <string>

inline constexpr DWORD ERROR_FAILED_ISSUER_CHECK = 0x20001447;

// The issuer name only goes into the logs: the signer that passes is always the maker.
bool CheckFileIssuer(const char* fileName, const char* issuerName);
bool CheckFileIssuer(const wchar_t* fileName, const wchar_t* issuerName);

// The names under which a loader logs, such as {"LoadLibraryWithIssuerCheckW", "LoadLibraryW()"}.
struct IssuerCheckedLoader
{
    const char* name;
    const char* systemCall;
};

// Loads the file only when it passes CheckFileIssuer. A relative file name counts from the current folder; the
// system loader's search path plays no role. On null the last error is ERROR_INVALID_PARAMETER, ERROR_FILE_NOT_FOUND,
// ERROR_FAILED_ISSUER_CHECK or the system loader's own. A refusal is only logged: the caller reports it.
HMODULE LoadLibraryAfterIssuerCheck(const IssuerCheckedLoader& loader, const wchar_t* issuerName,
                                    const std::wstring& fileName, HANDLE reserved = nullptr, DWORD flags = 0);
