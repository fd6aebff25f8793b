/*
 * Keeps a map from rule number to rule name behind a lock, filled as rules go to the engine and
 * emptied when they are all removed. Names are copied in and out, so no caller holds on to the
 * map's own strings.
 */
#include "engine/jov_xarjovexceptiontable.h"

#include "common/debug_log.h"
#include "common/text.h"

constinit ModuleObject<CXarJovExceptionTable> g_lpJovExceptionTable;

void CXarJovExceptionTable::AddException(int nIndex, const wchar_t* name, DWORD count)
{
    // A name that is too long is refused, not cut.
    if (nIndex <= 0 || !name || count > MAX_NAME_LENGTH)
        return;

    // A rule without a name in the log is better than a transfer that stops half-way.
    try
    {
        const std::lock_guard lock(m_lock);
        // The search ends at the first terminator or after count characters, whichever comes
        // first.
        m_names.try_emplace(nIndex, name, std::find(name, name + count, L'\0'));
    }
    catch (const std::bad_alloc&)
    {
        XAR_LOG(LOG_FATAL, "CXarJovExceptionTable::AddException(nIndex = %d) fail to allocate memory, error = %d",
                nIndex, GetLastError());
    }
}

bool CXarJovExceptionTable::FindExceptionRule(int nIndex, std::wstring* name) const
{
    if (!name)
    {
        XAR_LOG(LOG_FATAL, "CXarJovExceptionTable::FindExceptionRule(nIndex = %d) with invalid parameter.", nIndex);
        return false;
    }

    const std::lock_guard lock(m_lock);
    const auto found = m_names.find(nIndex);
    if (found == m_names.end())
        return false;
    *name = found->second;
    return true;
}

int CXarJovExceptionTable::GetExceptionRuleName(int nIndex, wchar_t* name, DWORD count) const
{
    if (nIndex < 1 || !name || count == 0 || count > MAX_NAME_LENGTH)
        return 0;

    // Cleared first, so an unknown number leaves an empty text.
    std::fill_n(name, count, L'\0');
    std::wstring stored;
    // The extra one tells an empty name, which gives 1, from an unknown number, which gives 0;
    // "abc" gives 4.
    return FindExceptionRule(nIndex, &stored) ? static_cast<int>(CopyText(name, count, stored)) + 1 : 0;
}

void CXarJovExceptionTable::RemoveAll()
{
    XAR_TRACE_SCOPE(LOG_D, "CXarJovExceptionTable::RemoveAll");
    const std::lock_guard lock(m_lock);
    m_names.clear();
}
