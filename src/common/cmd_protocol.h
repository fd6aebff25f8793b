// Builds a record of separated fields, or hands out the fields of one.
#pragma once

#include <string>

class CCmdProtocol
{
public:
    // Receives a token as a stretch of `text`; a start of npos means that the text is used up.
    using SubstringCallback = void (*)(std::wstring& token, const std::wstring& text, size_t start, size_t count);

    CCmdProtocol();
    explicit CCmdProtocol(const char* text);
    virtual ~CCmdProtocol() = default;

    // Unless `whole` is set, each character of the separator ends a token by itself.
    void SetSeparator(std::wstring separator, bool whole = false);
    const std::wstring& GetText() const { return m_text; }

    CCmdProtocol& AppendInt(int value);
    CCmdProtocol& AppendUnsigned(unsigned value);
    CCmdProtocol& AppendString(const wchar_t* value);

    // Past the last field, both keep giving empty tokens.
    CCmdProtocol& NextToken(SubstringCallback callback, std::wstring& token);
    CCmdProtocol& GetNextTokenA(std::string& token);

    static void AssignSubstring(std::wstring& token, const std::wstring& text, size_t start, size_t count);

private:
    std::wstring m_separator = L"\t";
    std::wstring m_text;
    size_t m_position = 0;
    bool m_bFirstItem = true;
    bool m_bWholeSeparator = false;
};
