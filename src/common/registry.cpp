#include "common/registry.h"

#include <algorithm>
#include <cstring>

namespace
{

template <class Char>
LSTATUS ReadText(const RegistryKey& key, const Char* name, std::basic_string<Char>& value, DWORD maxBytes)
{
    std::vector<BYTE> bytes;
    const LSTATUS status = key.ReadBytes(name, bytes, nullptr, maxBytes);
    if (status == ERROR_SUCCESS)
    {
        const auto* first = reinterpret_cast<const Char*>(bytes.data());
        value.assign(first, std::find(first, first + bytes.size() / sizeof(Char), Char{}));
    }
    return status;
}

} // namespace

LSTATUS RegistryKey::Open(HKEY root, RegistryName path, REGSAM access)
{
    HKEY key = nullptr;
    const LSTATUS status =
        path.wide ? RegOpenKeyExW(root, path.wide, 0, access, &key) : RegOpenKeyExA(root, path.narrow, 0, access, &key);
    m_key.Reset(status == ERROR_SUCCESS ? key : nullptr);
    return status;
}

LSTATUS RegistryKey::Create(HKEY root, RegistryName path, REGSAM access, DWORD options, DWORD* disposition)
{
    HKEY key = nullptr;
    const LSTATUS status =
        path.wide ? RegCreateKeyExW(root, path.wide, 0, nullptr, options, access, nullptr, &key, disposition)
                  : RegCreateKeyExA(root, path.narrow, 0, nullptr, options, access, nullptr, &key, disposition);
    m_key.Reset(status == ERROR_SUCCESS ? key : nullptr);
    return status;
}

LSTATUS RegistryKey::Query(RegistryName name, DWORD* type, void* data, DWORD* size) const
{
    if (!m_key)
        return ERROR_INVALID_HANDLE;
    auto* bytes = static_cast<BYTE*>(data);
    return name.wide ? RegQueryValueExW(Get(), name.wide, nullptr, type, bytes, size)
                     : RegQueryValueExA(Get(), name.narrow, nullptr, type, bytes, size);
}

LSTATUS RegistryKey::ReadDword(RegistryName name, DWORD& value, DWORD* type) const
{
    DWORD data = 0;
    DWORD size = sizeof data;
    const LSTATUS status = Query(name, type, &data, &size);
    if (status == ERROR_SUCCESS)
        value = data;
    return status;
}

DWORD RegistryKey::ReadDwordOr(RegistryName name, DWORD fallback) const
{
    ReadDword(name, fallback);
    return fallback;
}

LSTATUS RegistryKey::ReadBytes(RegistryName name, std::vector<BYTE>& value, DWORD* type, DWORD maxBytes) const
{
    // Most values fit at once. The others may grow again between two tries, but not for ever.
    constexpr DWORD USUAL_SIZE = 512;
    constexpr int MAX_TRIES = 8;

    DWORD size = std::min(USUAL_SIZE, maxBytes);
    for (int tries = 0; tries < MAX_TRIES && size <= maxBytes; ++tries)
    {
        std::vector<BYTE> data(std::max<DWORD>(size, 1));
        const LSTATUS status = Query(name, type, data.data(), &size);
        if (status == ERROR_SUCCESS)
        {
            data.resize(size);
            value = std::move(data);
        }
        if (status != ERROR_MORE_DATA)
            return status;
    }
    return ERROR_MORE_DATA;
}

LSTATUS RegistryKey::ReadString(const char* name, std::string& value, DWORD maxBytes) const
{
    return ReadText(*this, name, value, maxBytes);
}

LSTATUS RegistryKey::ReadString(const wchar_t* name, std::wstring& value, DWORD maxBytes) const
{
    return ReadText(*this, name, value, maxBytes);
}

LSTATUS RegistryKey::Write(RegistryName name, DWORD type, const void* data, DWORD size) const
{
    if (!m_key)
        return ERROR_INVALID_HANDLE;
    const auto* bytes = static_cast<const BYTE*>(data);
    return name.wide ? RegSetValueExW(Get(), name.wide, 0, type, bytes, size)
                     : RegSetValueExA(Get(), name.narrow, 0, type, bytes, size);
}

LSTATUS RegistryKey::WriteDword(RegistryName name, DWORD value) const
{
    return Write(name, REG_DWORD, &value, sizeof value);
}

LSTATUS RegistryKey::WriteString(const char* name, const std::string& value) const
{
    return Write(name, REG_SZ, value.c_str(), value.size() + 1);
}

LSTATUS RegistryKey::WriteString(const wchar_t* name, const std::wstring& value) const
{
    return Write(name, REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
}

LSTATUS RegistryKey::DeleteValue(RegistryName name) const
{
    if (!m_key)
        return ERROR_INVALID_HANDLE;
    return name.wide ? RegDeleteValueW(Get(), name.wide) : RegDeleteValueA(Get(), name.narrow);
}

bool MachineKeyExists(RegistryName path)
{
    return RegistryKey().Open(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS;
}

std::optional<DWORD> ReadMachineDword(RegistryName path, RegistryName name)
{
    RegistryKey key;
    DWORD value = 0;
    if (key.Open(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS || key.ReadDword(name, value) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}
