// What the library knows about programs, drivers and patterns.
#include "common/text.h"
#include "common/unique_resource.h"
#include "companions/xarjovcommon.h"
#include "standins/probe/probe.h"
#include "standins/xarjovcommon/load.h"

using namespace standin;

namespace
{

// `reference` is the root's name, the key and the value, joined by backslashes.
int ReadPathFromRegistry(const std::wstring& reference, wchar_t* path, uint32_t size)
{
    const size_t keyStart = reference.find(L'\\') + 1;
    const size_t keyEnd = reference.rfind(L'\\');
    const bool isMachine = reference.starts_with(L"HKLM\\") || reference.starts_with(L"HKEY_LOCAL_MACHINE\\");
    UniqueKey key;
    if (!isMachine || keyEnd < keyStart ||
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, reference.substr(keyStart, keyEnd - keyStart).c_str(), 0, KEY_READ,
                      key.Put()) != ERROR_SUCCESS)
        return JOV_ERR_APP_KEY_NOT_OPENED;

    DWORD bytes = size * sizeof(wchar_t);
    const LSTATUS status =
        RegGetValueW(key.Get(), nullptr, &reference[keyEnd + 1], RRF_RT_REG_SZ, nullptr, path, &bytes);
    return status == ERROR_SUCCESS ? 0 : JOV_ERR_APP_VALUE_NOT_READ;
}

} // namespace

int JOVGetAppFilterSetting(const wchar_t* application, uint32_t applicationKind, wchar_t* path, uint32_t size)
{
    STANDIN_CALL(application, applicationKind);
    if (!application || !*application)
        return JOV_ERR_NO_APPLICATION;
    if (applicationKind == JOV_APP_KIND_REGISTRY)
        return ReadPathFromRegistry(application, path, size);
    return CopyText(path, size, application) == wcslen(application) ? 0 : JOV_ERR_INVALID_PARAMETER;
}

// A stand-in driver is a text file that begins with its version, such as "1.2.3".
int JOVGetDriverVersion(const char* path, uint32_t* major, uint32_t* minor, uint32_t* build)
{
    STANDIN_CALL(path);
    const auto text = ReadWholeFile(path);
    if (!text)
        return JOV_ERR_FILE;
    return sscanf(text->c_str(), "%u.%u.%u", major, minor, build) == 3 ? 0 : JOV_ERR_MALFORMED;
}

int JOVGetLastPatternFile(const char* folder, const char* mask, char* fileName, uint32_t size)
{
    STANDIN_CALL(folder, mask);
    const auto name = NewestPatternIn(folder, mask);
    if (!name)
        return JOV_ERR_FILE;
    return CopyText(fileName, size, *name) == name->size() ? 0 : JOV_ERR_INVALID_PARAMETER;
}
