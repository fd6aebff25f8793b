// Levels of the diagnostic log, and the filter that all processes of the machine share.
#pragma once

#include "common/locks.h"
#include "common/unique_resource.h"

#include <cstdint>

// The log server receives the code as given, so the numbers and the letters both stay in use.
enum LogLevel : int
{
    LOG_FATAL = 2,
    LOG_ERROR = 4,
    LOG_WARNING = 5,
    LOG_INFO = 6,
    LOG_DEBUG = 8,

    LOG_F = 'F',
    LOG_E = 'E',
    LOG_W = 'W',
    LOG_I = 'I',
    LOG_D = 'D',
    LOG_N = 'N', // passes every threshold
};

// The shared word: this bit switches filtering on, the low 16 bits are the signed threshold.
inline constexpr uint32_t LOG_FILTER_ON = 0x10000;
inline constexpr wchar_t LOG_LEVEL_MAPPING_NAME[] = L"Global\\log_level_map_file";

class LogLevelHolder
{
public:
    LogLevelHolder();
    ~LogLevelHolder();

    // Another program writes the word at any time. 0, which filters nothing, when there is no mapping.
    uint32_t ReadWord() const { return m_view ? *static_cast<const volatile uint32_t*>(m_view.Get()) : 0; }

private:
    UTIL::CXarSRWLock m_lock;
    UniqueHandle m_mapping;
    UniqueView m_view;
};

UniqueHandle CreateLogLevelMapping();
LogLevelHolder& GetLogLevelHolder();
bool IsLogLevelEnabled(const LogLevelHolder& holder, int level);

// For skipping work that only feeds the log.
inline bool IsLogLevelEnabled(int level)
{
    return IsLogLevelEnabled(GetLogLevelHolder(), level);
}
