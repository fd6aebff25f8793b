// The configuration that a newly installed web proxy starts with.
#pragma once

#include "common/win32.h"

#include <initializer_list>
#include <span>
#include <variant>

struct ProxyValue
{
    // The origins that are looked up fall back on `data`.
    enum Origin
    {
        Fixed,
        Localized,      // L10nYxpx.ini, in the section that is named like the value's key
        OldMailScanner, // the mail scanner that the proxy replaces
        InstallPath,
        TempPath,
        LogPath,
    };

    const wchar_t* name;
    std::variant<DWORD, const wchar_t*> data;
    Origin origin = Fixed;
};

struct ProxySection
{
    const wchar_t* key;
    const char* announcement; // for the log; may be null
    std::initializer_list<ProxyValue> values;
};

extern const ProxySection PROXY_URL_FILTER_SECTION;
extern const ProxySection PROXY_ROOT_SECTION;

// The POP3 handler and the scanners behind it, in the order in which they are created.
extern const std::span<const ProxySection> PROXY_MAIL_SECTIONS;
