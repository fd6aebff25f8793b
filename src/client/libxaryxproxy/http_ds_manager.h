// The settings and the bookkeeping of the client's HTTP download statistics.
// The module holds one instance from load to unload, and records nothing in it.
#pragma once

#include "common/locks.h"

#include <cstdint>
#include <list>
#include <string>

class CHTTPDSManager
{
public:
    CHTTPDSManager();
    ~CHTTPDSManager();

private:
    struct Entry
    {
        int64_t stamp;
        std::wstring name;
        std::list<DWORD> values;
    };

    DWORD m_dwFileNumber;
    int64_t m_periodSeconds;
    CSLock m_entriesLock;
    std::list<Entry> m_entries;
};
