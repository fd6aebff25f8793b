#pragma once

#include "common/win32.h"
#include "standins/common/files.h"
#include "standins/policyfiles/ini_text.h"

// The stand-in's own result codes.
inline constexpr int JOV_ERR_FILE = 0x10000002; // it cannot be read or written
inline constexpr int JOV_ERR_MALFORMED = 0x1000000D;

// Reads and parses a file. `whenUnreadable` is the result when there is nothing to parse.
template <class Content>
int LoadFile(const std::string& path, Content (*parse)(std::string_view), Content& content, int whenUnreadable)
{
    const auto text = standin::ReadWholeFile(path);
    if (!text)
        return whenUnreadable;
    try
    {
        content = parse(*text);
        return 0;
    }
    catch (const standin::SyntaxError&)
    {
        return JOV_ERR_MALFORMED;
    }
}
