// The engine reports an exception rule only by its number; this table knows its name.
#pragma once

#include "base/jov_state.h"

#include <string>
#include <unordered_map>

class CXarJovExceptionTable
{
public:
    static constexpr DWORD MAX_NAME_LENGTH = 128;

    virtual ~CXarJovExceptionTable() = default;

    // `name` need not be terminated within `count` characters. The first name for a number wins.
    void AddException(int nIndex, const wchar_t* name, DWORD count);

    bool FindExceptionRule(int nIndex, std::wstring* name) const;

    // The length of the copied name plus one, or 0 when nothing was copied.
    int GetExceptionRuleName(int nIndex, wchar_t* name, DWORD count) const;

    void RemoveAll();

private:
    std::unordered_map<int, std::wstring> m_names;
    mutable CXarJovLock m_lock;
};

extern constinit ModuleObject<CXarJovExceptionTable> g_lpJovExceptionTable;
