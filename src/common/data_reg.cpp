#include "common/data_reg.h"

#include "common/registry.h"

namespace
{

constexpr size_t MAX_NAME_LENGTH = 261;

HKEY RootOf(const _DATA_REG& record)
{
    const HKEY roots[] = {HKEY_CLASSES_ROOT,     HKEY_CURRENT_CONFIG,      HKEY_CURRENT_USER,     HKEY_LOCAL_MACHINE,
                          HKEY_PERFORMANCE_DATA, HKEY_PERFORMANCE_NLSTEXT, HKEY_PERFORMANCE_TEXT, HKEY_USERS};
    return record.rootIndex < std::size(roots) ? roots[record.rootIndex] : nullptr;
}

REGSAM ViewOf(DWORD viewFlag)
{
    return viewFlag == KEY_WOW64_64KEY ? KEY_WOW64_64KEY : 0;
}

std::wstring BoundedName(const wchar_t* name)
{
    return name ? std::wstring(name, wcsnlen(name, MAX_NAME_LENGTH)) : std::wstring();
}

} // namespace

void CDataReg::MoveFirst()
{
    MoveTo(0);
}

void CDataReg::MoveNext()
{
    if (!IsEnd())
        MoveTo(m_cursor + 1);
}

void CDataReg::MoveTo(size_t position)
{
    m_cursor = position;
    if (!IsEnd())
        _DATA_REG::operator=(m_queue[m_cursor]);
}

_DATA_REG& CDataReg::Enqueue(DWORD root, const wchar_t* key, const wchar_t* name, DWORD valueType)
{
    return m_queue.emplace_back(
        _DATA_REG{.keyPath = BoundedName(key), .valueName = BoundedName(name), .type = valueType, .rootIndex = root});
}

int CDataRegQueryValue::AddValue(DWORD root, const wchar_t* key, const wchar_t* name, DWORD valueType)
{
    Enqueue(root, key, name, valueType);
    return 0;
}

void CDataRegQueryValue::QueryValues(DWORD viewFlag)
{
    for (_DATA_REG& record : m_queue)
    {
        RegistryKey key;
        record.data.clear();
        record.result = key.Open(RootOf(record), record.keyPath, KEY_READ | ViewOf(viewFlag));
        if (key)
            record.result = key.ReadBytes(record.valueName, record.data);
    }
    MoveFirst();
}

int CDataRegSetValue::AddRegValue(DWORD root, const wchar_t* key, const wchar_t* name, DWORD valueType,
                                  const void* value, DWORD size)
{
    const auto* bytes = static_cast<const BYTE*>(value);
    Enqueue(root, key, name, valueType).data.assign(bytes, bytes + (bytes ? size : 0));
    return 0;
}

int CDataRegSetValue::AddBinaryValue(DWORD root, const wchar_t* key, const wchar_t* name, const void* value, DWORD size)
{
    return AddRegValue(root, key, name, REG_BINARY, value, size);
}

int CDataRegSetValue::AddDwordValue(DWORD root, const wchar_t* key, const wchar_t* name, DWORD value)
{
    return AddRegValue(root, key, name, REG_DWORD, &value, sizeof value);
}

int CDataRegSetValue::AddStringValue(DWORD root, const wchar_t* key, const wchar_t* name, const wchar_t* text)
{
    return AddRegValue(root, key, name, REG_SZ, text, text ? (wcslen(text) + 1) * sizeof(wchar_t) : 0);
}

bool CDataRegSetValue::ApplyRegValues(DWORD viewFlag)
{
    bool allWritten = true;
    for (_DATA_REG& record : m_queue)
    {
        RegistryKey key;
        record.result = key.Create(RootOf(record), record.keyPath, KEY_WRITE | ViewOf(viewFlag));
        if (key)
            record.result = key.Write(record.valueName, record.type, record.data.data(), record.data.size());
        allWritten = allWritten && record.result == ERROR_SUCCESS;
    }
    MoveFirst();
    return allWritten;
}
