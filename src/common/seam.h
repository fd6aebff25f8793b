// The few system calls that tests replace: the clock, long waits, the Windows version, and what Wine
// lacks or gets wrong. Everything else is called directly and tested for real.
#pragma once

#include "common/win32.h"

#include <wincrypt.h>

#include <cstdint>

struct SystemSeam
{
    // Seconds since 1970-01-01 UTC.
    int64_t (*Now)();
    DWORD(WINAPI* GetTickCount)();

    // Only for pauses and time-outs that a test could not afford to sit out.
    void(WINAPI* Sleep)(DWORD milliseconds);
    DWORD(WINAPI* WaitForSingleObject)(HANDLE object, DWORD milliseconds);
    DWORD(WINAPI* WaitForMultipleObjects)(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

    BOOL(WINAPI* GetVersionExA)(OSVERSIONINFOA* version);
    LANGID(WINAPI* GetSystemDefaultLangID)();
    LANGID(WINAPI* GetUserDefaultLangID)();

    // Under load Wine now and then fails to start a child with ERROR_INTERNAL_ERROR, before any of it has run.
    decltype(&::CreateProcessW) CreateProcessW;

    // Wine lets it succeed on a service that is marked for deletion.
    BOOL(WINAPI* ChangeServiceConfig2W)(SC_HANDLE service, DWORD infoLevel, void* info);

    // Wine accepts an untrusted root, ignores a signature's index, and has no policy for time stamps.
    LONG(WINAPI* WinVerifyTrust)(HWND window, GUID* action, void* data);
    decltype(&::CertVerifyCertificateChainPolicy) CertVerifyCertificateChainPolicy;

    // Only for the diagnostic log's pipe, which no test can make short of resources.
    decltype(&::WriteFile) WriteFile;

    // Wine resolves names also while Winsock is not started.
    decltype(&::getaddrinfo) getaddrinfo;

    // Only for the optional entry points of system libraries.
    FARPROC(WINAPI* GetProcAddress)(HMODULE module, const char* name);
};

// Usable from static initialisers.
extern constinit SystemSeam g_seam;
