#include "client/libdigitalsignature/issuer_check.h"

#include "client/libdigitalsignature/signature_manager.h"
#include "client/libstdmisutils/smu_cyxnotifydll.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "common/text.h"
#include "server/libfileio/pinned_library.h"

#include <shlwapi.h>

namespace
{

// The names under which one of the loaders logs.
struct Loader
{
    const char* name;
    const char* systemCall;
};

// The report needs the event-log library, so that one's own refusal cannot be reported.
bool CanReportRefusalOf(const std::wstring& fileName)
{
    return _wcsicmp(PathFindFileNameW(fileName.c_str()), YXNOTIFY_FILE_NAME) != 0;
}

HMODULE LoadChecked(const Loader& loader, const wchar_t* issuerName, const std::wstring& fileName,
                    HANDLE reserved = nullptr, DWORD flags = 0)
{
    if (!issuerName)
    {
        XAR_LOG(LOG_D, "%s - lpIssuerName is NULL. SetLastError() to ERROR_INVALID_PARAMETER and return NULL.",
                loader.name);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    // INVALID_FILE_ATTRIBUTES has the folder bit as well.
    XAR_LOGW(LOG_D, L"%S - File for issuer check is (%s)", loader.name, fileName);
    if (GetFileAttributesW(fileName.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
    {
        XAR_LOGW(LOG_D, L"%S - File (%s) does not exist. SetLastError() to ERROR_FILE_NOT_FOUND and return NULL.",
                 loader.name, fileName);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }

    if (const CPinnedLibrary library(fileName); library && CheckFileIssuer(library.Path().c_str(), issuerName))
    {
        XAR_LOG(LOG_D, "%s - Calling %s...", loader.name, loader.systemCall);
        return library.Load(reserved, flags);
    }

    XAR_LOGW(
        LOG_D,
        L"%S - File (%s) is not issued by (%s). Issuer check failed. Write to Windows Event Log, SetLastError() to customized error code ERROR_FAILED_ISSUER_CHECK (0x%08X) and return NULL.",
        loader.name, fileName, issuerName, ERROR_FAILED_ISSUER_CHECK);
    if (CanReportRefusalOf(fileName))
        WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(fileName, issuerName);
    SetLastError(ERROR_FAILED_ISSUER_CHECK);
    return nullptr;
}

HMODULE LoadChecked(const Loader& loader, const char* issuerName, const char* fileName, HANDLE reserved = nullptr,
                    DWORD flags = 0)
{
    return LoadChecked(loader, issuerName ? MBWC::MBToWCString(issuerName).c_str() : nullptr,
                       MBWC::MBToWCString(fileName), reserved, flags);
}

} // namespace

HMODULE LoadLibraryExWithIssuerCheckA(const char* issuerName, const char* fileName, HANDLE reserved, DWORD flags)
{
    return LoadChecked({__func__, "LoadLibraryExA()"}, issuerName, fileName, reserved, flags);
}

HMODULE LoadLibraryWithIssuerCheckA(const char* issuerName, const char* fileName)
{
    return LoadChecked({__func__, "LoadLibraryA()"}, issuerName, fileName);
}

HMODULE LoadLibraryWithIssuerCheckW(const wchar_t* issuerName, const wchar_t* fileName)
{
    return LoadChecked({__func__, "LoadLibraryW()"}, issuerName, fileName ? fileName : L"");
}

bool CheckFileIssuer(const char* fileName, const char* issuerName)
{
    if (!fileName || !issuerName)
    {
        XAR_LOG(LOG_E, "%s - pszFile or pszIssuerName is NULL", __func__);
        return false;
    }
    return CheckFileIssuer(MBWC::MBToWCString(fileName).c_str(), MBWC::MBToWCString(issuerName).c_str());
}

bool CheckFileIssuer(const wchar_t* fileName, const wchar_t* issuerName)
{
    if (!fileName || !issuerName)
    {
        XAR_LOG(LOG_E, "%s - pwszFile or pwszIssuerName is NULL", __func__);
        return false;
    }

    XAR_LOGW(LOG_D, L"%S - Checking whether file (%s) is signed by issuer (%s)", __func__, fileName, issuerName);
    const SignatureResult result = CXarDigitalSignatureManagerEx::VerifyDigitalSignature(fileName, SIGNER_MAKER, false);
    if (result.verified)
        XAR_LOGW(LOG_D, L"%S - successfully to check digital signature for %s", __func__, fileName);
    else
        XAR_LOGW(LOG_E, L"%S - failed to check digital signature for %s, err=%d", __func__, fileName, result.error);
    return result.verified;
}

void WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(const std::string& fileName, const char* issuerName)
{
    constexpr const char* EVENT_SOURCE = "Corvane Quorvel";
    constexpr uint32_t EVENT_CATEGORY = 5;
    constexpr uint32_t EVENT_ID = 0x80050258;
    constexpr size_t EVENT_TEXT_CAPACITY = 1284;

    char text[EVENT_TEXT_CAPACITY];
    CopyText(text, FormatText("Quorvel agent attempted to load a library not signed by the expected issuer \"%s\". "
                              "The process was stopped. Verify the integrity of the library and try again (%s).",
                              issuerName, fileName));

    CYxNotifyDLL notifier;
    if (!notifier.Init(nullptr))
    {
        XAR_LOG(LOG_D, "%s - YxNotify initialization failed", __func__);
        return;
    }
    const int initResult = notifier.InitDefaultEventSource(EVENT_SOURCE, 0);
    XAR_LOG(LOG_D, "%s - InitDefaultEventSource return %d", __func__, initResult);

    uint32_t source = 0;
    const int openResult = notifier.OpenEventSource(nullptr, EVENT_SOURCE, &source);
    if (source == 0)
    {
        XAR_LOG(LOG_D, "%s - OpenEventSource failed (%d)", __func__, openResult);
        return;
    }
    XAR_LOG(LOG_D, "%s - ReportEventLogEx Msg = %s", __func__, text);
    notifier.ReportEventLogEx(source, EVENTLOG_WARNING_TYPE, EVENT_CATEGORY, EVENT_ID, text);
    notifier.CloseEventSource(source);
}

void WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(const std::wstring& fileName, const wchar_t* issuerName)
{
    WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(MBWC::WCToMBString(fileName.c_str()),
                                                               MBWC::WCToMBString(issuerName).c_str());
}
