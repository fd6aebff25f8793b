#include "common/log_level.h"

#include <sddl.h>

namespace
{

// Everyone may read; only the local system and the administrators may write.
constexpr wchar_t MAPPING_SECURITY[] = L"D:(A;;GR;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)";

int FilterLevelOf(int code)
{
    switch (code)
    {
    case 0:
    case 1:
    case LOG_FATAL:
    case LOG_F:
        return 2;
    case 3:
    case LOG_ERROR:
    case LOG_E:
        return 4;
    case LOG_WARNING:
    case LOG_W:
        return 5;
    case LOG_INFO:
    case 7:
    case LOG_I:
        return 7;
    case LOG_N:
        return -1;
    default:
        return 9;
    }
}

} // namespace

UniqueHandle CreateLogLevelMapping()
{
    UniqueLocal descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(MAPPING_SECURITY, SDDL_REVISION_1, descriptor.Put(),
                                                              nullptr))
        return {};

    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), TRUE};
    return UniqueHandle(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, sizeof(uint32_t),
                                           LOG_LEVEL_MAPPING_NAME));
}

LogLevelHolder::LogLevelHolder()
{
    // The first log line of the process comes here, possibly to report the last error.
    const DWORD error = GetLastError();
    m_mapping = CreateLogLevelMapping();
    if (m_mapping)
        m_view.Reset(MapViewOfFile(m_mapping.Get(), FILE_MAP_READ, 0, 0, sizeof(uint32_t)));
    SetLastError(error);
}

LogLevelHolder::~LogLevelHolder()
{
    const std::lock_guard lock(m_lock);
    m_view.Reset();
    m_mapping.Reset();
}

LogLevelHolder& GetLogLevelHolder()
{
    static LogLevelHolder holder;
    return holder;
}

bool IsLogLevelEnabled(const LogLevelHolder& holder, int level)
{
    const uint32_t word = holder.ReadWord();
    if ((level & ~0xFF) != 0 || !(word & LOG_FILTER_ON))
        return true;
    return FilterLevelOf(level) <= static_cast<int16_t>(word);
}
