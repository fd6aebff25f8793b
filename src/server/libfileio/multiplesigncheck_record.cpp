// The invalid-signature record.
#include "server/libfileio/multiplesigncheck.h"

#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"
#include "common/text.h"

namespace
{

constexpr const char* FUNCTION = "WriteDigitalSignInvalidLog";
constexpr size_t RECORD_CAPACITY = 512;

// On a client, else on a server. The first key that opens decides, even when its value is missing.
constexpr struct
{
    const char* key;
    const wchar_t* value;
    const wchar_t* subfolder;
    const char* nameInLog;
} RECORD_FOLDERS[] = {
    {REG_CLIENT_KEY, L"Application Path", L"Misc", "_REG_APP_PATH_KEY_NAME"},
    {REG_SERVER_INFORMATION_KEY, L"Local_Path", L"TEMP", "_REG_SERVICE_INFORMATION_SECTION"},
};

std::optional<std::wstring> FindRecordFolder()
{
    for (const auto& place : RECORD_FOLDERS)
    {
        RegistryKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, place.key) != ERROR_SUCCESS)
            continue;

        std::wstring folder;
        if (const LSTATUS error = key.ReadString(place.value, folder, MAX_PATH * sizeof(wchar_t)))
            XAR_LOG(LOG_D, "%s - Failed to get registry key %s, Windows error code: %x", FUNCTION, place.nameInLog,
                    error);
        if (folder.empty())
            break;
        return folder + (folder.ends_with(L'\\') ? L"" : L"\\") + place.subfolder;
    }
    return std::nullopt;
}

} // namespace

void CVerifyFileSignV2::WriteDigitalSignInvalidLog(const std::wstring& path, int32_t error)
{
    const std::optional<std::wstring> folder = FindRecordFolder();
    if (!folder)
        return;

    const std::wstring recordPath = *folder + L"\\DSInvalidLogLastInfo.log";
    const UniqueHandle file(
        CreateFileW(recordPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
    {
        XAR_LOGW(LOG_D, L"%S - Failed to open file: %s, Windows error code: %x", FUNCTION, recordPath, GetLastError());
        return;
    }

    // The file is not truncated: the terminator tells a reader where the latest record ends.
    wchar_t record[RECORD_CAPACITY];
    const size_t length = CopyText(record, RECORD_CAPACITY, FormatText(L"%s\t%d", path, error));
    DWORD written = 0;
    WriteFile(file.Get(), record, (length + 1) * sizeof(wchar_t), &written, nullptr);
}
