#include "client/libxaryxproxy/proxy_setup.h"

#include "client/libxaryxproxy/console_runner.h"
#include "client/libxaryxproxy/proxy_defaults.h"
#include "client/libxaryxproxy/proxy_registry.h"
#include "common/child_process.h"
#include "common/debug_log.h"
#include "common/ini_profile_cache.h"
#include "common/registry.h"
#include "companions/tessik.h"

namespace
{

constexpr char SETUP[] = "CreateYxProxyRegKey";

constexpr size_t MAX_IMPORT_COMMAND_LENGTH = 261;
constexpr size_t LOCALIZED_TEXT_CAPACITY = 2048;
constexpr DWORD MAX_URL_FILTER_FILE_SIZE = 256;

void QueueUrlFilterFile(CDataRegSetValue& batch, const std::wstring& path, const wchar_t* valueName)
{
    constexpr char FUNCTION[] = "CreateUrlFilterReg";

    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
    {
        XAR_LOGW(LOG_E, L"%S - file %s is missing...", FUNCTION, path);
        return;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > MAX_URL_FILTER_FILE_SIZE)
    {
        XAR_LOG(LOG_E, "%s - file size is invalid, Error=%d...", FUNCTION, GetLastError());
        return;
    }

    BYTE contents[MAX_URL_FILTER_FILE_SIZE];
    DWORD length = 0;
    if (ReadFile(file.Get(), contents, size.LowPart, &length, nullptr))
        batch.AddBinaryValue(REG_ROOT_LOCAL_MACHINE, REG_YXPROXY_URL_FILTER_KEY, valueName, contents, length);
}

void ImportRegistryScript(const std::wstring& folder)
{
    const std::wstring command = L"regedit.exe /s " + QuoteArgument(folder + L"YxProxy.reg");
    XAR_LOGW(LOG_D, L"%S - ready to create YXPROXY REG hive, cmd = [%s]", SETUP, command);

    // Cut to fit, it would import another file while the registry is unprotected.
    if (command.size() > MAX_IMPORT_COMMAND_LENGTH)
    {
        XAR_LOG(LOG_E, "%s - the command is too long and is not run", SETUP);
        return;
    }

    XAR_LOG(LOG_D, "%s - notify Tessan to unlock reg", SETUP);
    NotifyLockResourceYxpx(false);
    const ScopeExit lockAgain([] { NotifyLockResourceYxpx(true); });
    DWORD exitCode = 0;
    SyncExecuteProcessForConsole(command, false, exitCode, INFINITE);
}

std::wstring CreateSubfolder(const std::wstring& parent, const wchar_t* name)
{
    const std::wstring path = parent + name + L'\\';
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

std::wstring ChooseLogFolder(const std::wstring& tempFolder)
{
    if (!FlowEnabled("Make_YxProxy_Use_System_Default_Temp_Folder"))
        return CreateSubfolder(tempFolder, L"Log");

    wchar_t systemTemp[MAX_PATH];
    if (const DWORD length = GetTempPathW(MAX_PATH, systemTemp); length != 0 && length < MAX_PATH)
        return systemTemp;
    XAR_LOG(LOG_E, "%s - failed to get system temp path, use default path. Error=%d", SETUP, GetLastError());
    return tempFolder + L"Log\\";
}

// Turns the rows of the default configuration into this machine's values.
class ValueSource
{
public:
    explicit ValueSource(const std::wstring& folder);

    void Queue(CDataRegSetValue& batch, const ProxySection& section);
    std::wstring TextOf(const ProxySection& section, const ProxyValue& value);

private:
    DWORD NumberOf(const ProxySection& section, const ProxyValue& value);
    const RegistryKey& OldMailScannerKey();

    std::wstring m_installFolder;
    std::wstring m_tempFolder;
    std::wstring m_logFolder;
    CIniProfileCache m_localized;
    RegistryKey m_oldMailScanner;
};

ValueSource::ValueSource(const std::wstring& folder)
    : m_installFolder(folder), m_tempFolder(CreateSubfolder(CreateSubfolder(folder, L"Temp"), L"YxpxTmp")),
      m_logFolder(ChooseLogFolder(m_tempFolder))
{
    m_localized.InitW((folder + L"L10nYxpx.ini").c_str(), 0);
}

void ValueSource::Queue(CDataRegSetValue& batch, const ProxySection& section)
{
    for (const ProxyValue& value : section.values)
    {
        if (std::holds_alternative<DWORD>(value.data))
            batch.AddDwordValue(REG_ROOT_LOCAL_MACHINE, section.key, value.name, NumberOf(section, value));
        else
            batch.AddStringValue(REG_ROOT_LOCAL_MACHINE, section.key, value.name, TextOf(section, value).c_str());
    }
}

std::wstring ValueSource::TextOf(const ProxySection& section, const ProxyValue& value)
{
    const wchar_t* given = std::get<const wchar_t*>(value.data);
    switch (value.origin)
    {
    case ProxyValue::InstallPath:
        return m_installFolder;
    case ProxyValue::TempPath:
        return m_tempFolder;
    case ProxyValue::LogPath:
        return m_logFolder;
    case ProxyValue::Localized:
    {
        wchar_t text[LOCALIZED_TEXT_CAPACITY];
        return {text, m_localized.GetStringW(text, section.key, value.name, given, std::size(text), 0)};
    }
    default:
        return given;
    }
}

DWORD ValueSource::NumberOf(const ProxySection& section, const ProxyValue& value)
{
    const DWORD given = std::get<DWORD>(value.data);
    switch (value.origin)
    {
    case ProxyValue::Localized:
        return m_localized.GetIntW(section.key, value.name, given, 0);
    case ProxyValue::OldMailScanner:
        return OldMailScannerKey().ReadDwordOr(value.name, given);
    default:
        return given;
    }
}

const RegistryKey& ValueSource::OldMailScannerKey()
{
    if (!m_oldMailScanner &&
        m_oldMailScanner.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Wyvel\\MailScan") == ERROR_SUCCESS)
        XAR_LOG(LOG_I, "%s - Upgrade case. Reserve old mail scanner registries.", SETUP);
    return m_oldMailScanner;
}

bool CreateSectionKey(const ProxySection& section)
{
    if (section.announcement)
        XAR_LOG(LOG_D, "%s - Ready to create %s", SETUP, section.announcement);
    return RegistryKey().Create(HKEY_LOCAL_MACHINE, section.key, KEY_ALL_ACCESS) == ERROR_SUCCESS;
}

// The paths and the error texts do not wait for the batch, so that the proxy can report a failed set-up.
void WriteEssentialValues(ValueSource& source)
{
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, PROXY_ROOT_SECTION.key, KEY_ALL_ACCESS) != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_E, "%s - open key failed", SETUP);
        return;
    }

    XAR_LOG(LOG_E, "%s - open key succeed", SETUP);
    for (const ProxyValue& value : PROXY_ROOT_SECTION.values)
    {
        if (std::holds_alternative<DWORD>(value.data))
            continue;
        const LSTATUS status = key.WriteString(value.name, source.TextOf(PROXY_ROOT_SECTION, value));
        if (value.origin == ProxyValue::InstallPath)
            XAR_LOG(LOG_E, "%s - result of set InstallPath=%d", SETUP, status);
    }
}

void UpgradeYxProxyRegKey()
{
    constexpr wchar_t WHITE_LIST_KEY[] = REG_YXPROXY_KEY "\\WhiteList";

    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, REG_YXPROXY_URL_FILTER_KEY, KEY_READ | KEY_WRITE) == ERROR_SUCCESS)
    {
        key.WriteDword("EnableYpxDns", 0);
        key.WriteDword("EnableYxufeDns", 0);
    }

    if (const LSTATUS error = key.Create(HKEY_LOCAL_MACHINE, WHITE_LIST_KEY, KEY_ALL_ACCESS))
        XAR_LOGW(LOG_DEBUG, L"%S - Create Key %s for failed. Error=%d", __func__, WHITE_LIST_KEY, error);
    else
        key.WriteDword("UseWhiteList", 1);
}

int ReportFailedSetup()
{
    XAR_LOG(LOG_E, "%s - REG creation failed", SETUP);
    return R_YXPX_CREATE_REG_FAILED;
}

} // namespace

int CreateUrlFilterReg(CDataRegSetValue& batch, const std::wstring& folder)
try
{
    QueueUrlFilterFile(batch, folder + L"UServer.bin", L"LookupServer");
    QueueUrlFilterFile(batch, folder + L"UVid.bin", L"LookupVID");
    return R_YXPX_OK;
}
catch (const std::bad_alloc&)
{
    XAR_LOG(LOG_E, "%s - malloc pBuffer failed", "CreateUrlFilterReg");
    return R_YXPX_CREATE_REG_FAILED;
}

int CreateYxProxyRegKey(const std::wstring& folder)
{
    ImportRegistryScript(folder);
    ValueSource source(folder);
    if (!CreateSectionKey(PROXY_ROOT_SECTION))
        return ReportFailedSetup();

    CDataRegSetValue batch;
    if (const int result = CreateUrlFilterReg(batch, folder))
        return result;
    source.Queue(batch, PROXY_URL_FILTER_SECTION);
    source.Queue(batch, PROXY_ROOT_SECTION);
    WriteEssentialValues(source);

    for (const ProxySection& section : PROXY_MAIL_SECTIONS)
    {
        if (!CreateSectionKey(section))
            return ReportFailedSetup();
        source.Queue(batch, section);
    }
    if (!batch.ApplyRegValues(0))
        return ReportFailedSetup();

    UpgradeYxProxyRegKey();
    return R_YXPX_OK;
}
