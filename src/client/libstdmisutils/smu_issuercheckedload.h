// Loads a library only when its file carries the maker's code signature, and reports a refusal to the Windows
// event log.
#pragma once

#include "client/libdigitalsignature/issuer_check.h"

// The issuer name only goes into the logs and the event: the signer that passes is always the maker.
// A relative file name counts from the current folder; the loader's search path plays no role.
// On null the last error is ERROR_INVALID_PARAMETER, ERROR_FILE_NOT_FOUND, ERROR_FAILED_ISSUER_CHECK
// (after an entry in the Windows event log) or the system loader's own.
HMODULE LoadLibraryExWithIssuerCheckA(const char* issuerName, const char* fileName, HANDLE reserved, DWORD flags);
HMODULE LoadLibraryWithIssuerCheckA(const char* issuerName, const char* fileName);
HMODULE LoadLibraryWithIssuerCheckW(const wchar_t* issuerName, const wchar_t* fileName);

// The entry for anything refused for its signer; the operation names it in the diagnostic log.
void WriteWindowsEventLogForIssuerCheckFailed(const char* operation, const std::string& text);
void WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(const std::string& fileName, const char* issuerName);
void WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(const std::wstring& fileName,
                                                                const wchar_t* issuerName);
