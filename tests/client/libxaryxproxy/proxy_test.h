/*
 * Gives the proxy tests their registry roots, a text conversion and a way to make the creation of
 * keys fail.
 */
#pragma once

#include "common/mbwc.h"
#include "common/registry.h"
#include "tests/support/client_test.h"

inline const std::string YXPROXY = "SOFTWARE\\Corvane\\QEL\\YxProxy";
inline const std::string KESTOR = "SOFTWARE\\Corvane\\Kestor";

inline constexpr WindowsVersion WINDOWS_VISTA{6, 0};

inline std::wstring Wide(const std::string& text)
{
    return MBWC::MBToWCString(text.c_str());
}

// No lasting key can be created under a volatile one.
inline void ForbidSubkeys(const std::string& key)
{
    // The parent is created separately, so that the volatile option applies to the last key alone.
    CreateKey(key.substr(0, key.rfind('\\')));
    ASSERT_EQ(RegistryKey().Create(HKEY_LOCAL_MACHINE, key, KEY_WRITE, REG_OPTION_VOLATILE), ERROR_SUCCESS);
}
