// Batches of registry values: queue them, read or write them in one call, then walk the results.
#pragma once

#include "common/win32.h"

#include <string>
#include <vector>

enum RegRootIndex : DWORD
{
    REG_ROOT_CLASSES,
    REG_ROOT_CURRENT_CONFIG,
    REG_ROOT_CURRENT_USER,
    REG_ROOT_LOCAL_MACHINE,
    REG_ROOT_PERFORMANCE_DATA,
    REG_ROOT_PERFORMANCE_NLSTEXT,
    REG_ROOT_PERFORMANCE_TEXT,
    REG_ROOT_USERS,
};

struct _DATA_REG
{
    std::wstring keyPath;
    std::wstring valueName; // empty for the key's default value
    DWORD type = REG_NONE;
    DWORD result = ERROR_SUCCESS; // of the last read or write of this record
    DWORD rootIndex = REG_ROOT_LOCAL_MACHINE;
    std::vector<BYTE> data;
};

// Its own fields are a copy of the record under the cursor.
class CDataReg : public _DATA_REG
{
public:
    void MoveFirst();
    void MoveNext();
    bool IsEnd() const { return m_cursor >= m_queue.size(); }

protected:
    _DATA_REG& Enqueue(DWORD root, const wchar_t* key, const wchar_t* name, DWORD valueType);

    std::vector<_DATA_REG> m_queue;

private:
    void MoveTo(size_t position);

    size_t m_cursor = 0;
};

// In both batches, a `viewFlag` of KEY_WOW64_64KEY selects the 64-bit view; any other value the usual one.
class CDataRegQueryValue : public CDataReg
{
public:
    int AddValue(DWORD root, const wchar_t* key, const wchar_t* name, DWORD valueType);
    void QueryValues(DWORD viewFlag);
};

class CDataRegSetValue : public CDataReg
{
public:
    virtual ~CDataRegSetValue() = default;

    int AddRegValue(DWORD root, const wchar_t* key, const wchar_t* name, DWORD valueType, const void* value,
                    DWORD size);
    int AddBinaryValue(DWORD root, const wchar_t* key, const wchar_t* name, const void* value, DWORD size);
    int AddDwordValue(DWORD root, const wchar_t* key, const wchar_t* name, DWORD value);
    int AddStringValue(DWORD root, const wchar_t* key, const wchar_t* name, const wchar_t* text);

    // Writes every record; true when none failed.
    bool ApplyRegValues(DWORD viewFlag);
};
