// Loads a library only when its file carries the maker's code signature.
#pragma once

#include "common/maker.h"
#include "common/win32.h"

#include <string>

inline constexpr DWORD ERROR_FAILED_ISSUER_CHECK = 0x20001447;

// The issuer name only goes into the logs: the signer that passes is always the maker.
// A relative file name counts from the current folder; the loader's search path plays no role.
// On null the last error is ERROR_INVALID_PARAMETER, ERROR_FILE_NOT_FOUND, ERROR_FAILED_ISSUER_CHECK
// (after an entry in the Windows event log) or the system loader's own.
HMODULE LoadLibraryExWithIssuerCheckA(const char* issuerName, const char* fileName, HANDLE reserved, DWORD flags);
HMODULE LoadLibraryWithIssuerCheckA(const char* issuerName, const char* fileName);
HMODULE LoadLibraryWithIssuerCheckW(const wchar_t* issuerName, const wchar_t* fileName);

bool CheckFileIssuer(const char* fileName, const char* issuerName);
bool CheckFileIssuer(const wchar_t* fileName, const wchar_t* issuerName);

void WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(const std::string& fileName, const char* issuerName);
void WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(const std::wstring& fileName,
                                                                const wchar_t* issuerName);
