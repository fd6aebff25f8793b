#include "common/cmd_protocol.h"

#include "common/mbwc.h"

#include <algorithm>

CCmdProtocol::CCmdProtocol()
{
    constexpr size_t USUAL_RECORD_LENGTH = 1024;
    m_text.reserve(USUAL_RECORD_LENGTH);
}

CCmdProtocol::CCmdProtocol(const char* text) : m_text(MBWC::MBToWCString(text)), m_bFirstItem(false) {}

void CCmdProtocol::SetSeparator(std::wstring separator, bool whole)
{
    m_separator = std::move(separator);
    m_bWholeSeparator = whole;
}

CCmdProtocol& CCmdProtocol::AppendInt(int value)
{
    return AppendString(std::to_wstring(value).c_str());
}

CCmdProtocol& CCmdProtocol::AppendUnsigned(unsigned value)
{
    return AppendString(std::to_wstring(value).c_str());
}

CCmdProtocol& CCmdProtocol::AppendString(const wchar_t* value)
{
    if (!m_bFirstItem)
        m_text += m_separator;
    m_bFirstItem = false;
    if (value)
        m_text += value;
    return *this;
}

CCmdProtocol& CCmdProtocol::NextToken(SubstringCallback callback, std::wstring& token)
{
    if (m_position >= m_text.size())
    {
        callback(token, m_text, std::wstring::npos, std::wstring::npos);
        return *this;
    }

    const size_t start = m_position;
    const size_t found = m_bWholeSeparator ? m_text.find(m_separator, start) : m_text.find_first_of(m_separator, start);
    const size_t end = std::min(found, m_text.size());
    m_position = std::min(end + (m_bWholeSeparator ? m_separator.size() : 1), m_text.size());
    callback(token, m_text, start, end - start);
    return *this;
}

CCmdProtocol& CCmdProtocol::GetNextTokenA(std::string& token)
{
    std::wstring wide;
    NextToken(AssignSubstring, wide);
    token = MBWC::WCToMBString(wide.c_str());
    return *this;
}

void CCmdProtocol::AssignSubstring(std::wstring& token, const std::wstring& text, size_t start, size_t count)
{
    token = start == std::wstring::npos ? std::wstring() : text.substr(start, count);
}
