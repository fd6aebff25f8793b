/*
 * Names, lists and opens files of fixed-size records in one log folder, and tells the older record
 * form from the newer. Every open ends in the same CreateFileA call, and reads and writes then
 * work at the handle's current position, so the order of seeking and writing matters. The writer
 * builds on this: its Open must succeed first, cuts a torn record off the end and notes the size,
 * and Append then advances that size or cuts the file back to it.
 */
#include "log/jov_logfiles.h"

#include "base/jov_state.h"
#include "common/checked_format.h"
#include "common/file_system.h"

#include <algorithm>

std::string LogFilePath(std::string_view name)
{
    return jov_ClientPath(JOV_FOLDER_NAME).append("\\").append(name);
}

std::string DailyFilePath(LogDate date)
{
    // A date is a number such as 20240315; eight padded digits give JovLog_20240315.dat, the name
    // length that ListDailyFiles demands.
    return LogFilePath(FormatText("%s%08d%s", DAILY_FILE_PREFIX, date, DAILY_FILE_SUFFIX));
}

LogDate DateOfDailyFile(const std::string& name)
{
    // atoi stops at the dot, so JovLog_20240315.dat gives 20240315. The prefix is skipped by its
    // length, not checked.
    return name.size() > strlen(DAILY_FILE_PREFIX) ? atoi(&name[strlen(DAILY_FILE_PREFIX)]) : NO_LOG_DATE;
}

std::optional<std::vector<JovDailyFile>> ListDailyFiles()
{
    const std::string mask = std::string(DAILY_FILE_PREFIX) + "????????" + DAILY_FILE_SUFFIX;
    const auto names = ListFiles(LogFilePath(mask));
    if (!names)
        return std::nullopt;

    std::vector<JovDailyFile> files;
    for (const std::string& name : *names)
    {
        // Windows lets a '?' before the dot match nothing, and tries the mask on short names as well.
        if (name.size() == mask.size())
            files.push_back({DateOfDailyFile(name), LogFilePath(name)});
    }
    std::ranges::sort(files, {}, &JovDailyFile::date);
    return files;
}

bool CXarJovLogFile::Open(const std::string& path, DWORD access, DWORD disposition)
{
    m_file.Reset(CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(m_file);
}

bool CXarJovLogFile::OpenInLogFolder(const std::string& path, DWORD disposition)
{
    const auto open = [&] { return Open(path, GENERIC_READ | GENERIC_WRITE, disposition); };
    // Only a missing folder leads to a second try, and CreateDirectoryA makes just the last level
    // of the path.
    return open() ||
           (GetLastError() == ERROR_PATH_NOT_FOUND && CreateDirectoryA(LogFilePath("").c_str(), nullptr) && open());
}

bool CXarJovLogFile::OpenForReading(const std::string& path)
{
    return Open(path, GENERIC_READ, OPEN_EXISTING);
}

bool CXarJovLogFile::OpenForUpdate(const std::string& path)
{
    return Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
}

bool CXarJovLogFile::OpenForReadingAndDeleting(const std::string& path)
{
    return Open(path, GENERIC_READ | DELETE, OPEN_EXISTING);
}

bool CXarJovLogFile::OpenOrCreate(const std::string& path)
{
    return OpenInLogFolder(path, OPEN_ALWAYS);
}

bool CXarJovLogFile::CreateEmpty(const std::string& path)
{
    return OpenInLogFolder(path, CREATE_ALWAYS);
}

std::optional<uint64_t> CXarJovLogFile::GetSize() const
{
    LARGE_INTEGER size;
    return GetFileSizeEx(m_file.Get(), &size) ? std::optional<uint64_t>(size.QuadPart) : std::nullopt;
}

bool CXarJovLogFile::Seek(uint64_t position) const
{
    return SetFilePointerEx(m_file.Get(), {.QuadPart = static_cast<LONGLONG>(position)}, nullptr, FILE_BEGIN);
}

bool CXarJovLogFile::Truncate(uint64_t size) const
{
    // SetEndOfFile cuts at the file pointer, so the seek comes first. It also leaves the pointer
    // where the next write belongs when the size fits already.
    return Seek(size) && (GetSize() == size || SetEndOfFile(m_file.Get()));
}

std::optional<size_t> CXarJovLogFile::Read(std::span<std::byte> bytes) const
{
    DWORD count = 0;
    // The end of the file gives 0 bytes, while nullopt stands for a failed read; loops that read
    // to the end depend on the difference.
    return ReadFile(m_file.Get(), bytes.data(), bytes.size(), &count, nullptr) ? std::optional(count) : std::nullopt;
}

std::optional<size_t> CXarJovLogFile::Write(std::span<const std::byte> bytes) const
{
    DWORD count = 0;
    return WriteFile(m_file.Get(), bytes.data(), bytes.size(), &count, nullptr) ? std::optional(count) : std::nullopt;
}

bool CXarJovLogFile::HoldsOldRecords() const
{
    const uint64_t size = GetSize().value_or(0);
    if (size < sizeof(SXAR_JOV_OLD_LOG_ITEM))
        return false;

    // A torn last record can give a file of either form a size that suits the other, or neither.
    // The marks of the first record tell them apart; the newer form wins where both would fit.
    const auto readFirst = [this](auto& record) {
        Seek(0);
        Read(std::as_writable_bytes(std::span(&record, 1)));
    };
    SXAR_JOV_OLD_LOG_ITEM firstAsOld{};
    SXAR_JOV_LOG_ITEM firstAsNew{};
    readFirst(firstAsOld);
    readFirst(firstAsNew);
    // Callers read on with the same handle and must meet the first record again.
    Seek(0);
    if (HasRecordMarks(firstAsNew))
        return false;
    if (HasRecordMarks(firstAsOld))
        return true;

    // Without the marks of either form only the size is left to go by.
    return size % sizeof(SXAR_JOV_LOG_ITEM) != 0 && size % sizeof(SXAR_JOV_OLD_LOG_ITEM) == 0 &&
           firstAsOld.byStartMark != JOV_LOG_START_MARK;
}

bool CXarJovDailyFileWriter::Open(const std::string& path)
{
    if (!m_file.OpenOrCreate(path))
        return false;

    // Its conversion has failed. Records of both forms in one file could never be told apart again.
    if (m_file.HoldsOldRecords())
    {
        // No system call has failed here, so the reason is set by hand for callers that log
        // GetLastError.
        SetLastError(ERROR_BAD_FORMAT);
        return false;
    }

    const std::optional<uint64_t> size = m_file.GetSize();
    if (!size)
        return false;
    // Rounds down to whole records: if a record took 100 bytes, a file of 250 would be cut to 200,
    // and Append would go on from there.
    m_size = *size - *size % sizeof(SXAR_JOV_LOG_ITEM);
    return m_file.Truncate(m_size);
}

bool CXarJovDailyFileWriter::Append(std::span<const SXAR_JOV_LOG_ITEM> records)
{
    if (m_file.WriteAll(std::as_bytes(records)))
    {
        m_size += records.size_bytes();
        return true;
    }

    // Part of the batch may have reached the file. Cutting back to m_size lets a caller repeat the
    // batch without duplicates, and the write's error is put back because Truncate may change it.
    const DWORD error = GetLastError();
    m_file.Truncate(m_size);
    SetLastError(error);
    return false;
}
