#include "client/libstdmisutils/smu_issuercheckedload.h"

#include "client/libstdmisutils/smu_cyxnotifydll.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "common/text.h"

namespace
{

HMODULE LoadReporting(const IssuerCheckedLoader& loader, const wchar_t* issuerName, const std::wstring& fileName,
                      HANDLE reserved = nullptr, DWORD flags = 0)
{
    const HMODULE module = LoadLibraryAfterIssuerCheck(loader, issuerName, fileName, reserved, flags);
    if (!module && GetLastError() == ERROR_FAILED_ISSUER_CHECK)
    {
        WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(fileName, issuerName);
        SetLastError(ERROR_FAILED_ISSUER_CHECK);
    }
    return module;
}

HMODULE LoadReporting(const IssuerCheckedLoader& loader, const char* issuerName, const char* fileName,
                      HANDLE reserved = nullptr, DWORD flags = 0)
{
    return LoadReporting(loader, issuerName ? MBWC::MBToWCString(issuerName).c_str() : nullptr,
                         MBWC::MBToWCString(fileName), reserved, flags);
}

} // namespace

HMODULE LoadLibraryExWithIssuerCheckA(const char* issuerName, const char* fileName, HANDLE reserved, DWORD flags)
{
    return LoadReporting({__func__, "LoadLibraryExA()"}, issuerName, fileName, reserved, flags);
}

HMODULE LoadLibraryWithIssuerCheckA(const char* issuerName, const char* fileName)
{
    return LoadReporting({__func__, "LoadLibraryA()"}, issuerName, fileName);
}

HMODULE LoadLibraryWithIssuerCheckW(const wchar_t* issuerName, const wchar_t* fileName)
{
    return LoadReporting({__func__, "LoadLibraryW()"}, issuerName, fileName ? fileName : L"");
}

void WriteWindowsEventLogForIssuerCheckFailed(const char* operation, const std::string& text)
{
    constexpr const char* EVENT_SOURCE = "Corvane Quorvel";
    constexpr uint32_t EVENT_CATEGORY = 5;
    constexpr uint32_t EVENT_ID = 0x80050258;

    CYxNotifyDLL notifier;
    if (!notifier.Init(nullptr))
    {
        XAR_LOG(LOG_D, "%s - YxNotify initialization failed", operation);
        return;
    }
    const int initResult = notifier.InitDefaultEventSource(EVENT_SOURCE, 0);
    XAR_LOG(LOG_D, "%s - InitDefaultEventSource return %d", operation, initResult);

    uint32_t source = 0;
    const int openResult = notifier.OpenEventSource(nullptr, EVENT_SOURCE, &source);
    if (source == 0)
    {
        XAR_LOG(LOG_D, "%s - OpenEventSource failed (%d)", operation, openResult);
        return;
    }
    XAR_LOG(LOG_D, "%s - ReportEventLogEx Msg = %s", operation, text);
    notifier.ReportEventLogEx(source, EVENTLOG_WARNING_TYPE, EVENT_CATEGORY, EVENT_ID, text.c_str());
    notifier.CloseEventSource(source);
}

void WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(const std::string& fileName, const char* issuerName)
{
    constexpr size_t EVENT_TEXT_CAPACITY = 1284;

    char text[EVENT_TEXT_CAPACITY];
    CopyText(text, FormatText("Quorvel agent attempted to load a library not signed by the expected issuer \"%s\". "
                              "The process was stopped. Verify the integrity of the library and try again (%s).",
                              issuerName, fileName));
    WriteWindowsEventLogForIssuerCheckFailed(__func__, text);
}

void WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(const std::wstring& fileName, const wchar_t* issuerName)
{
    WriteWindowsEventLogForNotLoadingLibDueToIssuerCheckFailed(MBWC::WCToMBString(fileName.c_str()),
                                                               MBWC::WCToMBString(issuerName).c_str());
}
