// The log folder, and its files of fixed-size records. Failures leave their reason in the last error.
#pragma once

#include "common/unique_resource.h"
#include "log/jov_logrecords.h"
#include "log/jov_logtime.h"

#include <span>
#include <string>
#include <vector>

inline constexpr char DAILY_FILE_PREFIX[] = "JovLog_";
inline constexpr char DAILY_FILE_SUFFIX[] = ".dat";

// How many records are read or written in one call.
inline constexpr size_t RECORDS_PER_TRANSFER = 256;

std::string LogFilePath(std::string_view name);
std::string DailyFilePath(LogDate date);

// The date in the name of a daily file, without its folder.
LogDate DateOfDailyFile(const std::string& name);

struct JovDailyFile
{
    LogDate date;
    std::string path;
};

// Oldest first. Nothing when the listing fails, which it also does when there is no such file.
std::optional<std::vector<JovDailyFile>> ListDailyFiles();

// Shares all access, so that a handle which a terminated thread left open stands in nobody's way.
class CXarJovLogFile
{
public:
    bool OpenForReading(const std::string& path);
    bool OpenForUpdate(const std::string& path);

    // Fails while another program has the file open without letting it be deleted.
    bool OpenForReadingAndDeleting(const std::string& path);

    // These two make the log folder when it is missing.
    bool OpenOrCreate(const std::string& path);
    bool CreateEmpty(const std::string& path);

    void Close() { m_file.Reset(); }
    explicit operator bool() const { return static_cast<bool>(m_file); }

    std::optional<uint64_t> GetSize() const;

    // Cuts the file to that size and goes to its end.
    bool Truncate(uint64_t size) const;

    // The number of bytes moved.
    std::optional<size_t> Read(std::span<std::byte> bytes) const;
    std::optional<size_t> Write(std::span<const std::byte> bytes) const;

    bool WriteAll(std::span<const std::byte> bytes) const { return Write(bytes) == bytes.size(); }

    // Whether a daily file that is open for reading consists of SXAR_JOV_OLD_LOG_ITEM, the last perhaps torn.
    // Goes to its start.
    bool HoldsOldRecords() const;

private:
    bool Open(const std::string& path, DWORD access, DWORD disposition);
    bool OpenInLogFolder(const std::string& path, DWORD disposition);
    bool Seek(uint64_t position) const;

    UniqueHandle m_file;
};

// Appends to a daily file, or another file of records, which holds only whole records afterwards whether or not that
// works.
class CXarJovDailyFileWriter
{
public:
    bool Open(LogDate date) { return Open(DailyFilePath(date)); }
    bool Open(const std::string& path);

    // All of the records or none.
    bool Append(std::span<const SXAR_JOV_LOG_ITEM> records);

private:
    CXarJovLogFile m_file;
    uint64_t m_size = 0;
};
