// Reads one ini file, and remembers each value for a while.
#pragma once

#include "common/locks.h"

#include <map>
#include <string>

class CIniProfileCache
{
public:
    // False when the file does not exist. A lifetime of 0 keeps the current one.
    bool InitA(const char* path, DWORD lifetimeSeconds);
    bool InitW(const wchar_t* path, DWORD lifetimeSeconds);

    // Return the number of characters placed in `text`. A `bypass` of 1 neither uses nor fills the cache.
    DWORD GetStringA(char* text, const char* section, const char* key, const char* fallback, DWORD size, int bypass);
    DWORD GetStringW(wchar_t* text, const wchar_t* section, const wchar_t* key, const wchar_t* fallback, DWORD size,
                     int bypass);

    int GetIntA(const char* section, const char* key, int fallback, int bypass);
    int GetIntW(const wchar_t* section, const wchar_t* key, int fallback, int bypass);

private:
    template <class Value>
    struct Entry
    {
        Value value;
        DWORD tickWhenRead;
    };

    template <class Value>
    using Entries = std::map<std::string, Entry<Value>>;

    template <class Value, class Read>
    Value Lookup(Entries<Value>& entries, const char* section, const char* key, int bypass, Read read);

    std::string m_path;
    Entries<int> m_numbers;
    Entries<std::string> m_texts;
    UTIL::CXarSRWLock m_lock;
    DWORD m_lifetimeMs = 30000;
};
