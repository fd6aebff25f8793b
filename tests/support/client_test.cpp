#include "tests/support/client_test.h"

#include "common/file_system.h"
#include "common/hex.h"
#include "common/registry.h"
#include "common/text.h"
#include "standins/engine/engine_control.h"
#include "standins/tool/tool_control.h"

#include <shlwapi.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

WindowsVersion g_version;
std::atomic<int64_t> g_now;
CCriticalSectionLocker g_sleepsLock;
std::vector<DWORD> g_sleeps;

std::set<std::string> ListClientFolder()
{
    std::set<std::string> paths;
    for (const auto& entry : fs::directory_iterator(ClientPath()))
        paths.insert(entry.path().string());
    return paths;
}

RegistryKey KeyForWriting(const std::string& path)
{
    RegistryKey key;
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS) << path;
    return key;
}

BOOL WINAPI GetPretendedVersion(OSVERSIONINFOA* record)
{
    if (record->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA))
    {
        if (!g_version.hasExtendedRecord)
            return FALSE;
        auto* extended = reinterpret_cast<OSVERSIONINFOEXA*>(record);
        extended->wServicePackMajor = g_version.servicePack;
        extended->wProductType = g_version.productType;
    }
    record->dwMajorVersion = g_version.major;
    record->dwMinorVersion = g_version.minor;
    record->dwPlatformId = g_version.platform;
    CopyText(record->szCSDVersion,
             g_version.servicePack ? "Service Pack " + std::to_string(g_version.servicePack) : "");
    return TRUE;
}

DWORD WINAPI GetStoppedTickCount()
{
    return static_cast<DWORD>(g_now * 1000);
}

// Wine's failure is one of the moment: no part of the child ran, and the next try starts it.
BOOL WINAPI StartProcessAsWindowsDoes(const wchar_t* program, wchar_t* commandLine,
                                      SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes,
                                      BOOL inheritHandles, DWORD flags, void* environment, const wchar_t* folder,
                                      STARTUPINFOW* startup, PROCESS_INFORMATION* child)
{
    constexpr int TRIES = 5;
    for (int tried = 1;; ++tried)
    {
        if (CreateProcessW(program, commandLine, processAttributes, threadAttributes, inheritHandles, flags,
                           environment, folder, startup, child))
            return TRUE;
        if (GetLastError() != ERROR_INTERNAL_ERROR || tried == TRIES)
            return FALSE;
    }
}

void WINAPI SkipSleep(DWORD milliseconds)
{
    const std::lock_guard lock(g_sleepsLock);
    g_sleeps.push_back(milliseconds);
}

} // namespace

ClientTest::ClientTest() : m_realSeam(g_seam), m_filesBefore(ListClientFolder())
{
    g_seam.CreateProcessW = StartProcessAsWindowsDoes;
    DeleteKey("SOFTWARE\\Corvane");
    standin::ResetProbe();
    standin::ResetIpc();
    standin::ResetEngine();
    standin::UseMachineAdapters();
}

ClientTest::~ClientTest()
{
    g_seam = m_realSeam;
    standin::ResetProbe();
    standin::ResetEngine();
    for (const std::string& path : ListClientFolder())
    {
        std::error_code stillInUse;
        if (!m_filesBefore.contains(path))
            fs::remove_all(path, stillInUse);
    }
}

void CreateKey(const std::string& key)
{
    KeyForWriting(key);
}

void DeleteKey(const std::string& key)
{
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());

    // The 64-bit build keeps the values that the module reads in the 32-bit view apart.
    const size_t separator = key.find('\\');
    RegistryKey parent;
    if (separator != key.npos &&
        parent.Open(HKEY_LOCAL_MACHINE, key.substr(0, separator), KEY_ALL_ACCESS | KEY_WOW64_32KEY) == ERROR_SUCCESS)
        RegDeleteTreeA(parent.Get(), key.substr(separator + 1).c_str());
}

void SetDword(const std::string& key, const std::string& name, DWORD value)
{
    KeyForWriting(key).WriteDword(name, value);
}

void SetString(const std::string& key, const std::string& name, const std::string& value)
{
    KeyForWriting(key).WriteString(name.c_str(), value);
}

void SetRawValue(const std::string& key, const std::string& name, DWORD type, const std::string& bytes)
{
    KeyForWriting(key).Write(name, type, bytes.data(), bytes.size());
}

void DeleteValue(const std::string& key, const std::string& name)
{
    KeyForWriting(key).DeleteValue(name);
}

std::optional<DWORD> GetDword(const std::string& key, const std::string& name)
{
    return ReadMachineDword(key, name);
}

std::optional<std::string> GetString(const std::string& key, const std::string& name)
{
    RegistryKey opened;
    std::string value;
    opened.Open(HKEY_LOCAL_MACHINE, key);
    return opened.ReadString(name.c_str(), value) == ERROR_SUCCESS ? std::optional(value) : std::nullopt;
}

// This form passes on the pieces that are not cipher blocks, less the first three characters.
std::string LegacyProtected(const std::string& text)
{
    std::string stored = "!CRYPT!xyz";
    for (size_t at = 0; at < text.size(); at += 500)
        stored += text.substr(at, 500) + "!";
    return stored;
}

std::string SystemProtected(std::string clear, std::vector<uint8_t> entropy)
{
    DATA_BLOB in{static_cast<DWORD>(clear.size()), reinterpret_cast<BYTE*>(clear.data())};
    DATA_BLOB entropyBlob{static_cast<DWORD>(entropy.size()), entropy.data()};
    DATA_BLOB out{};
    EXPECT_TRUE(CryptProtectData(&in, L"", entropy.empty() ? nullptr : &entropyBlob, nullptr, nullptr, 0, &out));
    const UniqueLocal owner(out.pbData);
    return BytesToHex({out.pbData, out.cbData});
}

void SetFeature(const std::string& name, bool on)
{
    SetDword("SOFTWARE\\Corvane\\Standins\\Features", name, on);
}

std::string ClientPath(const std::string& relativePath)
{
    return GetHostFolder() + relativePath;
}

void PutFile(const std::string& relativePath, const std::string& bytes)
{
    const fs::path path = ClientPath(relativePath);
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(std::ofstream(path, std::ios::binary) << bytes) << relativePath;
}

std::string GetFile(const std::string& relativePath)
{
    std::ostringstream bytes;
    bytes << std::ifstream(ClientPath(relativePath), std::ios::binary).rdbuf();
    return bytes.str();
}

bool HasFile(const std::string& relativePath)
{
    return PathExists(ClientPath(relativePath));
}

HiddenFile::HiddenFile(const std::string& relativePath) : m_path(ClientPath(relativePath))
{
    EXPECT_TRUE(MoveFileA(m_path.c_str(), (m_path + ".hidden").c_str())) << m_path;
}

HiddenFile::~HiddenFile()
{
    EXPECT_TRUE(MoveFileExA((m_path + ".hidden").c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING)) << m_path;
}

std::vector<std::string> ToolRuns()
{
    const std::string journal = GetFile(standin::TOOL_JOURNAL);
    const auto lines = SplitText(journal, '\n');
    return {lines.begin(), lines.end()};
}

void ForgetToolRuns()
{
    PutFile(standin::TOOL_JOURNAL, "");
}

void TellTool(const std::string& tool, const std::string& key, const std::string& value)
{
    WritePrivateProfileStringA(tool.c_str(), key.c_str(), value.c_str(), ClientPath(standin::TOOL_SCRIPT).c_str());
}

void PretendWindows(const WindowsVersion& version)
{
    g_version = version;
    g_seam.GetVersionExA = GetPretendedVersion;
}

void SetClock(int64_t secondsSince1970)
{
    g_now = secondsSince1970;
    g_seam.Now = [] { return g_now.load(); };
    g_seam.GetTickCount = GetStoppedTickCount;
}

void SkipSleeps()
{
    const std::lock_guard lock(g_sleepsLock);
    g_sleeps.clear();
    g_seam.Sleep = SkipSleep;
}

std::vector<DWORD> SkippedSleeps()
{
    const std::lock_guard lock(g_sleepsLock);
    return g_sleeps;
}

bool Eventually(const std::function<bool()>& condition)
{
    constexpr DWORD PATIENCE_MS = 30000;
    for (const DWORD start = GetTickCount(); !condition(); Sleep(5))
    {
        if (GetTickCount() - start > PATIENCE_MS)
            return false;
    }
    return true;
}

LogCapture::LogCapture()
    : m_server([this](const std::wstring& message) {
          const std::lock_guard lock(m_lock);
          m_messages.push_back(standin::Narrow(message.c_str()));
      })
{
}

std::vector<std::string> LogCapture::Messages() const
{
    m_server.Drain();
    const std::lock_guard lock(m_lock);
    return m_messages;
}

std::vector<std::string> LogCapture::Lines() const
{
    constexpr std::string_view PREFIX_END = ".exe]";
    std::vector<std::string> lines = Messages();
    for (std::string& line : lines)
        line.erase(0, line.find(PREFIX_END) + PREFIX_END.size());
    return lines;
}

bool LogCapture::Has(const std::string& text) const
{
    return std::ranges::any_of(Lines(), [&](const std::string& line) { return line.find(text) != line.npos; });
}
