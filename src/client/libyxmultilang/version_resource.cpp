#include "client/libyxmultilang/version_resource.h"

#include <cstring>

VersionResource::VersionResource(const std::wstring& path) : m_data(GetFileVersionInfoSizeW(path.c_str(), nullptr))
{
    if (!m_data.empty() && !GetFileVersionInfoW(path.c_str(), 0, m_data.size(), m_data.data()))
        m_data.clear();
}

template <class Record>
Record VersionResource::Query(const wchar_t* block) const
{
    Record record{};
    void* found = nullptr;
    UINT size = 0;
    if (!m_data.empty() && VerQueryValueW(m_data.data(), block, &found, &size) && size >= sizeof record)
        memcpy(&record, found, sizeof record);
    return record;
}

DWORD VersionResource::MajorAndMinorVersion() const
{
    return Query<VS_FIXEDFILEINFO>(L"\\").dwFileVersionMS;
}

LANGID VersionResource::FirstLanguage() const
{
    return Query<LANGID>(L"\\VarFileInfo\\Translation");
}
