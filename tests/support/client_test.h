// The ground of all tests: a clean client, and short ways to set it up and look at it.
#pragma once

#include "common/client_keys.h"
#include "common/seam.h"
#include "standins/libvantok/adapter_control.h"
#include "standins/logserver/log_server.h"
#include "standins/probe/probe.h"
#include "standins/xarpipc/ipc_control.h"

#include <gmock/gmock.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using testing::StartsWith;
using testing::UnorderedElementsAre;

// Starts without the maker's registry keys, with a fresh probe, and with child processes that start as
// reliably as on Windows. Afterwards the seam is restored, and what the test added to the client folder is
// removed.
class ClientTest : public testing::Test
{
protected:
    ClientTest();
    ~ClientTest() override;

private:
    SystemSeam m_realSeam;
    std::set<std::string> m_filesBefore;
};

// Keys under HKEY_LOCAL_MACHINE, created as needed.
void CreateKey(const std::string& key);
void DeleteKey(const std::string& key);
void SetDword(const std::string& key, const std::string& name, DWORD value);
void SetString(const std::string& key, const std::string& name, const std::string& value);
void SetRawValue(const std::string& key, const std::string& name, DWORD type, const std::string& bytes);
void DeleteValue(const std::string& key, const std::string& name);
std::optional<DWORD> GetDword(const std::string& key, const std::string& name);
std::optional<std::string> GetString(const std::string& key, const std::string& name);

template <class Record>
std::string ToBytes(const Record& record)
{
    return {reinterpret_cast<const char*>(&record), sizeof record};
}

// A setting as the server stores it, in the oldest of the tagged forms and as a data-protection blob.
std::string LegacyProtected(const std::string& text);
std::string SystemProtected(std::string clear, std::vector<uint8_t> entropy = {});

// What Tessik.dll answers.
void SetFeature(const std::string& name, bool on);

// Files by their path relative to the client folder. Folders are created as needed.
std::string ClientPath(const std::string& relativePath = {});
void PutFile(const std::string& relativePath, const std::string& bytes);
std::string GetFile(const std::string& relativePath);
bool HasFile(const std::string& relativePath);

// Moves a file of the client folder away for a scope, and puts it back over whatever took its place.
class HiddenFile : CNonCopyable
{
public:
    explicit HiddenFile(const std::string& relativePath);
    ~HiddenFile() override;

private:
    std::string m_path;
};

// The stand-in tool (standins/tool): each run so far as "name|argument|...", and what it is to do next.
std::vector<std::string> ToolRuns();
void ForgetToolRuns();
void TellTool(const std::string& tool, const std::string& key, const std::string& value);

// These replace parts of the seam until the test ends.
struct WindowsVersion
{
    DWORD major;
    DWORD minor;
    WORD servicePack = 0;
    BYTE productType = VER_NT_WORKSTATION;
    DWORD platform = VER_PLATFORM_WIN32_NT;
    bool hasExtendedRecord = true;
};
inline constexpr WindowsVersion WINDOWS_98{4, 10, 0, 0, VER_PLATFORM_WIN32_WINDOWS, false};
inline constexpr WindowsVersion WINDOWS_XP{5, 1, 3};
inline constexpr WindowsVersion WINDOWS_10{10, 0};
void PretendWindows(const WindowsVersion& version);

// Stops the clock at that time; the tick count follows it.
void SetClock(int64_t secondsSince1970);

// Makes Sleep return at once. SkippedSleeps tells how long each one would have been.
void SkipSleeps();
std::vector<DWORD> SkippedSleeps();

// Polls for what another thread or process is about to do; false after 30 seconds.
bool Eventually(const std::function<bool()>& condition);

// Receives the diagnostic log over its real pipe.
class LogCapture
{
public:
    LogCapture();

    // Whole messages, and only the text behind each line's prefix.
    std::vector<std::string> Messages() const;
    std::vector<std::string> Lines() const;
    bool Has(const std::string& text) const;

private:
    mutable CCriticalSectionLocker m_lock;
    std::vector<std::string> m_messages;
    standin::LogServer m_server;
};
