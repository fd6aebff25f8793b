#include "base/jov_settings.h"

#include "base/jov_platform.h"
#include "base/jov_result.h"
#include "common/boundary.h"
#include "common/text.h"

namespace
{

std::string JoinKey(const char* key, const char* subkey)
{
    return subkey && *subkey ? std::string(key) + "\\" + subkey : key;
}

std::string ClientKeyPath(const char* subkey)
{
    return JoinKey(jov_IsWindows9x() ? REG_CLIENT_KEY_9X : REG_CLIENT_KEY, subkey);
}

template <class Read>
int ReadJovValue(REGSAM access, Read read)
{
    RegistryKey key;
    int result = jov_OpenClientKey(access, key, JOV_KEY_JOV);
    if (result != ERROR_SUCCESS)
        XAR_LOG(LOG_FATAL, "jov_GetJovRegValue(...) fail to open JOV registry key, dwRet = %d", result);
    else if ((result = read(key)) != ERROR_SUCCESS)
        XAR_LOG(LOG_FATAL, "jov_GetJovRegValue(...) fail to get JOV registry, dwRet = %d", result);
    return result;
}

template <class Write>
void WriteClientValue(const char* function, const std::string& path, Write write)
{
    RegistryKey key;
    if (const LSTATUS openError = key.Create(HKEY_LOCAL_MACHINE, path))
        XAR_LOG(LOG_E, "%s - RegCreateKeyEx Fail Error(%d)", function, openError);
    else if (const LSTATUS writeError = write(key))
        XAR_LOG(LOG_E, "%s - RegSetValueEx Fail Error(%d)", function, writeError);
}

} // namespace

int jov_OpenClientKey(REGSAM access, RegistryKey& key, JovClientKey which)
{
    const char* subkey = which == JOV_KEY_JOV ? "JOV" : which == JOV_KEY_MISC ? MISC_SUBKEY : nullptr;
    return key.Create(HKEY_LOCAL_MACHINE, ClientKeyPath(subkey), access);
}

int jov_GetJovRegValue(const char* name, DWORD* type, void* buffer, DWORD* size, bool bDelete)
{
    if (size && *size != 0 && !IsWritableMemory(buffer, *size))
    {
        XAR_LOG(LOG_FATAL, "jov_GetJovRegValue(...) with invalid parameter.");
        return R_JOV_FAILED;
    }
    return ReadJovValue(KEY_QUERY_VALUE | (bDelete ? KEY_SET_VALUE : 0), [&](const RegistryKey& key) {
        const LSTATUS status = key.Query(name, type, buffer, size);
        if (status == ERROR_SUCCESS && bDelete && (!size || *size <= 1))
            key.DeleteValue(name);
        return status;
    });
}

int jov_GetJovRegValue(const char* name, DWORD& value)
{
    return ReadJovValue(KEY_QUERY_VALUE, [&](const RegistryKey& key) { return key.ReadDword(name, value); });
}

int jov_GetJovRegValue(const char* name, std::string& value, DWORD maxBytes)
{
    return ReadJovValue(KEY_QUERY_VALUE, [&](const RegistryKey& key) { return key.ReadString(name, value, maxBytes); });
}

int jov_SetJovRegValue(const char* name, DWORD type, const void* data, DWORD size)
{
    if (!IsReadableMemory(data, size))
    {
        XAR_LOG(LOG_FATAL, "jov_SetJovRegValue(...) with invalid parameter.");
        return R_JOV_FAILED;
    }

    RegistryKey key;
    int result = jov_OpenClientKey(KEY_SET_VALUE, key, JOV_KEY_JOV);
    if (result == ERROR_SUCCESS)
        result = key.Write(name, type, data, size);
    if (result != ERROR_SUCCESS)
        XAR_LOG(LOG_FATAL, "jov_SetJovRegValue(...) fail to set JOV registry, dwRet = %d", result);
    return result;
}

int jov_SetJovRegValue(const char* name, DWORD value)
{
    return jov_SetJovRegValue(name, REG_DWORD, &value, sizeof value);
}

void jovSetRegistryKeyValue(const char* subkey, const char* name, DWORD value)
{
    const std::string path = JoinKey(REG_CLIENT_KEY, subkey);
    XAR_LOG(LOG_D, "%s - szKeyValue:[%s], szValue:[%s], dwSet:[%d]", __func__, path, name, value);
    WriteClientValue(__func__, path, [&](const RegistryKey& key) { return key.WriteDword(name, value); });
}

void jovSetRegistryKeyValue2(const char* subkey, const char* name, const std::string& value)
{
    const std::string path = JoinKey(REG_CLIENT_KEY, subkey);
    XAR_LOG(LOG_D, "%s - szKeyValue:[%s], szValue:[%s], szSet:[%s]", __func__, path, name, value);
    WriteClientValue(__func__, path, [&](const RegistryKey& key) { return key.WriteString(name, value); });
}

int jov_ReadClientRegValue(const char* subkey, const char* name, std::string& value, size_t count)
{
    constexpr DWORD MAX_VALUE_BYTES = 1024;

    value.clear();
    RegistryKey key;
    LSTATUS status = key.Open(HKEY_LOCAL_MACHINE, ClientKeyPath(subkey));
    if (status == ERROR_SUCCESS)
        status = key.ReadString(name, value, MAX_VALUE_BYTES);
    value.resize(std::min(value.size(), count));
    return status;
}

bool ReadRegDword(const char* subkey, const char* name, DWORD& value)
{
    const std::optional<DWORD> stored = ReadMachineDword(JoinKey(REG_CLIENT_KEY, subkey), name);
    value = stored.value_or(0);
    return stored.has_value();
}

std::string ReadRegString(HKEY root, const char* path, const char* name, const std::string& fallback,
                          REGSAM extraAccess, bool* found)
{
    RegistryKey key;
    DWORD size = 0;
    std::string value = fallback;
    const bool wasRead = key.Open(root, path, KEY_READ | extraAccess) == ERROR_SUCCESS &&
                         key.Query(name, nullptr, nullptr, &size) == ERROR_SUCCESS && size != 0 &&
                         key.ReadString(name, value) == ERROR_SUCCESS;
    if (found)
        *found = wasRead;
    return value;
}

bool WriteRegString(HKEY root, const char* path, const char* name, const std::string& value, REGSAM extraAccess)
{
    RegistryKey key;
    return key.Create(root, path, KEY_ALL_ACCESS | extraAccess) == ERROR_SUCCESS &&
           key.WriteString(name, value) == ERROR_SUCCESS;
}

DWORD jov_GetJovLogLevel()
{
    constexpr DWORD DEFAULT_LOG_LEVEL = 5;

    RegistryKey key;
    jov_OpenClientKey(KEY_READ, key, JOV_KEY_JOV);
    return key.ReadDwordOr("LogLevel", DEFAULT_LOG_LEVEL);
}

void jov_SetRixParameters()
{
    // A value that is absent, or stored below its minimum, is set.
    constexpr struct
    {
        const char* name;
        DWORD value;
        DWORD minimum;
    } PARAMETERS[] = {
        {"MaxSessionCount", 65534, 65534},
        {"MaxBootSessionCount", 65534, 65534},
        {"IdsTraceroute", 1, 0},
        {"IdsCtrl", 0, 0},
    };

    RegistryKey key;
    if (g_dwOperationSystemID != JOV_OS_BEFORE_NT6 ||
        key.Create(HKEY_LOCAL_MACHINE, REG_SERVICES_KEY "\\yxrix\\Parameters", KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return;

    for (const auto& parameter : PARAMETERS)
    {
        DWORD stored = 0;
        if (key.ReadDword(parameter.name, stored) != ERROR_SUCCESS || stored < parameter.minimum)
            key.WriteDword(parameter.name, parameter.value);
    }
    if (const auto actionControl = ReadMachineDword("Software\\Corvane\\RIX", "ActionCtrl"))
        key.WriteDword("ActionCtrl", *actionControl);
}

bool jov_MoveFile(const char* source, const char* destination, bool bReplace)
{
    if (!source || !destination)
        return false;
    if (!bReplace)
        return MoveFileA(source, destination);
    if (!jov_IsWindows9x())
        return MoveFileExA(source, destination, MOVEFILE_REPLACE_EXISTING);
    return EqualsNoCase(source, destination) || (CopyFileA(source, destination, FALSE) && DeleteFileA(source));
}
