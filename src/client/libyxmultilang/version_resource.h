// What a file's version resource tells. A file that has none gives zeros.
#pragma once

#include "common/win32.h"

#include <string>
#include <vector>

class VersionResource
{
public:
    explicit VersionResource(const std::wstring& path);

    // The major part in the high word, the minor part in the low one.
    DWORD MajorAndMinorVersion() const;
    LANGID FirstLanguage() const;

private:
    template <class Record>
    Record Query(const wchar_t* block) const;

    std::vector<BYTE> m_data;
};
