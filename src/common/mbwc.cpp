#include "common/mbwc.h"

#include "common/debug_log.h"

namespace
{

int Convert(const char* source, wchar_t* buffer, int capacity, UINT codePage, DWORD flags)
{
    return MultiByteToWideChar(codePage, flags, source ? source : "", -1, buffer, capacity);
}

int Convert(const wchar_t* source, char* buffer, int capacity, UINT codePage, DWORD flags)
{
    return WideCharToMultiByte(codePage, flags, source ? source : L"", -1, buffer, capacity, nullptr, nullptr);
}

template <class From, class To>
int Assign(const From* source, std::basic_string<To>& text, UINT codePage, DWORD flags, DWORD* error)
{
    std::basic_string<To> converted(Convert(source, nullptr, 0, codePage, flags), To{});
    const int length = converted.empty() ? 0 : Convert(source, converted.data(), converted.size(), codePage, flags);
    if (length == 0)
    {
        if (error)
            *error = GetLastError();
        return 0;
    }
    converted.resize(length - 1);
    text = std::move(converted);
    return length;
}

} // namespace

std::wstring MBWC::MBToWCString(const char* source, DWORD* error, UINT codePage, DWORD flags)
{
    std::wstring text;
    MBToWCAssign(source, text, codePage, flags, error);
    return text;
}

std::string MBWC::WCToMBString(const wchar_t* source, DWORD* error, UINT codePage, DWORD flags)
{
    std::string text;
    WCToMBAssign(source, text, codePage, flags, error);
    return text;
}

int MBWC::MBToWCAssign(const char* source, std::wstring& text, UINT codePage, DWORD flags, DWORD* error)
{
    return Assign(source, text, codePage, flags, error);
}

int MBWC::WCToMBAssign(const wchar_t* source, std::string& text, UINT codePage, DWORD flags, DWORD* error)
{
    return Assign(source, text, codePage, flags, error);
}

int MBWC::MBToWC(const char* source, wchar_t* buffer, int capacity, UINT codePage, DWORD flags)
{
    if (Convert(source, nullptr, 0, codePage, flags) <= capacity)
        return Convert(source, buffer, capacity, codePage, flags);

    XAR_LOG(LOG_F,
            "[MBWC::MBToWC] MBWC error. Not enough buffer or wrong function was called. pszMultiByteStr=%s, "
            "nWideCharLength=%d, CodePage=%d, dwFlags=%d",
            source, capacity, codePage, flags);
    return 0;
}

int MBWC::WCToMB(const wchar_t* source, char* buffer, int capacity, UINT codePage, DWORD flags)
{
    if (Convert(source, nullptr, 0, codePage, flags) <= capacity)
        return Convert(source, buffer, capacity, codePage, flags);

    XAR_LOGW(LOG_F,
             L"[MBWC::WCToMB] MBWC error. Not enough buffer or wrong function was called. pszWideCharStr=%s, "
             L"nMultiByteLength=%d, CodePage=%d, dwFlags=%d",
             source, capacity, codePage, flags);
    return 0;
}
