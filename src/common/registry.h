// The one way to the registry. Results are Windows error codes, and a failed read leaves its output alone.
#pragma once

#include "common/unique_resource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A key path or value name of either width. The width decides which Windows function is called.
struct RegistryName
{
    RegistryName(const char* name) : narrow(name) {}
    RegistryName(const wchar_t* name) : wide(name) {}
    RegistryName(const std::string& name) : narrow(name.c_str()) {}
    RegistryName(const std::wstring& name) : wide(name.c_str()) {}

    const char* narrow = nullptr;
    const wchar_t* wide = nullptr;
};

// On a key that is not open, every operation fails with ERROR_INVALID_HANDLE.
class RegistryKey
{
public:
    static constexpr DWORD ANY_SIZE = MAXDWORD;

    LSTATUS Open(HKEY root, RegistryName path, REGSAM access = KEY_READ);
    LSTATUS Create(HKEY root, RegistryName path, REGSAM access = KEY_WRITE, DWORD options = REG_OPTION_NON_VOLATILE,
                   DWORD* disposition = nullptr);
    LSTATUS Close() { return m_key ? RegCloseKey(m_key.Release()) : ERROR_SUCCESS; }

    explicit operator bool() const { return static_cast<bool>(m_key); }
    HKEY Get() const { return m_key.Get(); }

    // The stored type is not tested, since other programs of the client are not strict about it.
    // A value of more than four bytes gives ERROR_MORE_DATA.
    LSTATUS ReadDword(RegistryName name, DWORD& value, DWORD* type = nullptr) const;
    DWORD ReadDwordOr(RegistryName name, DWORD fallback) const;

    // The text up to its first terminator, stored or not. More than `maxBytes` gives ERROR_MORE_DATA.
    LSTATUS ReadString(const char* name, std::string& value, DWORD maxBytes = ANY_SIZE) const;
    LSTATUS ReadString(const wchar_t* name, std::wstring& value, DWORD maxBytes = ANY_SIZE) const;

    LSTATUS ReadBytes(RegistryName name, std::vector<BYTE>& value, DWORD* type = nullptr,
                      DWORD maxBytes = ANY_SIZE) const;

    // RegQueryValueEx as it is: nothing is terminated.
    LSTATUS Query(RegistryName name, DWORD* type, void* data, DWORD* size) const;

    LSTATUS WriteDword(RegistryName name, DWORD value) const;
    LSTATUS WriteString(const char* name, const std::string& value) const;
    LSTATUS WriteString(const wchar_t* name, const std::wstring& value) const;
    LSTATUS Write(RegistryName name, DWORD type, const void* data, DWORD size) const;

    LSTATUS DeleteValue(RegistryName name) const;

private:
    UniqueKey m_key;
};

// One-step forms for keys under HKEY_LOCAL_MACHINE.
bool MachineKeyExists(RegistryName path);
std::optional<DWORD> ReadMachineDword(RegistryName path, RegistryName name);
