/*
 * Rewrites daily files of the older record form in the newer one, under the same names. Each
 * listed file is checked for its form, moved aside under a name with a leading underscore, and
 * copied record by record into a new file. If the copy fails, the original is moved back over it;
 * if it succeeds, the original stays aside. The record conversion and the day check also serve
 * code that reads a file still in the older form.
 */
#include "log/jov_logmigration.h"

#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/ipc.h"
#include "common/text.h"
#include "log/jov_logfiles.h"
#include "server/libnetcommutil/sock_addr_storage.h"

namespace
{

constexpr char CONVERT[] = "_convertToNewLogFile";

std::string DottedText(uint32_t hostOrder)
{
    // htonl puts the high byte first in memory, so 0x01020304 becomes the bytes 1, 2, 3, 4.
    const uint32_t networkOrder = htonl(hostOrder);
    CXarSockAddrStorage address;
    address.SetIPv4Address(&networkOrder);
    return address.ToString();
}

bool ConvertRecords(const CXarJovLogFile& source, const CXarJovLogFile& target, LogDate fileDate)
{
    for (int skipped = 0;;)
    {
        SXAR_JOV_OLD_LOG_ITEM old;
        const std::optional<size_t> read = source.Read(std::as_writable_bytes(std::span(&old, 1)));
        // A failed read is nullopt, which does not equal 0, so it goes on to the size check below
        // and makes the copy fail.
        if (read == 0)
        {
            if (skipped != 0)
                XAR_LOG(LOG_W, "%s - %d pieces of %d byte read as no record, skip", CONVERT, skipped, sizeof old);
            return true;
        }
        if (read != sizeof old)
        {
            // A torn last record has nothing whole to convert. Only a failed read keeps the file as it was.
            XAR_LOG(LOG_W, "%s - read %d byte, not %d, skip", CONVERT, read.value_or(0), sizeof old);
            return read.has_value();
        }

        // What the file holds besides its records stays in the original only.
        if (!IsOldLogRecordOfDay(old, fileDate))
        {
            // The read has moved on by one whole record, so the next one still starts on a
            // boundary.
            ++skipped;
            continue;
        }

        SXAR_JOV_LOG_ITEM record;
        ConvertOldLogRecord(record, old);
        const std::optional<size_t> written = target.Write(BytesOf(record));
        if (!written)
            XAR_LOG(LOG_E, "%s - couldn't write, skip", CONVERT);
        else if (written != sizeof record)
            XAR_LOG(LOG_W, "%s - wrote %d byte, not %d, skip", CONVERT, *written, sizeof record);
        if (written != sizeof record)
            return false;
    }
}

bool WriteConvertedCopy(const std::string& sourcePath, const std::string& targetPath, LogDate fileDate)
{
    CXarJovLogFile source;
    CXarJovLogFile target;
    if (!source.OpenForReading(sourcePath))
        XAR_LOG(LOG_E, "%s - fail to open %s, skip", CONVERT, sourcePath);
    else if (!target.CreateEmpty(targetPath))
        XAR_LOG(LOG_E, "%s - fail to create %s, skip", CONVERT, targetPath);
    // The target stays closed when the source could not be opened, so one test covers both
    // failures.
    return target && ConvertRecords(source, target, fileDate);
}

bool NeedsConversion(const std::string& path)
{
    XAR_LOG(LOG_I, "%s - assess log file %s", CONVERT, path);
    CXarJovLogFile file;
    if (!file.OpenForUpdate(path))
        XAR_LOG(LOG_E, "%s - couldn't open log file [%s], skip, error = %d", CONVERT, path, GetLastError());
    else if (file.HoldsOldRecords())
        return true;
    else if (file.GetSize().value_or(0) % sizeof(SXAR_JOV_LOG_ITEM) == 0)
        XAR_LOG(LOG_W, "%s - %s seems new file format, skip", CONVERT, path);
    else
        XAR_LOG(LOG_W, "%s - %s seems unknown file format, skip", CONVERT, path);
    return false;
}

bool _convertToNewLogFile(const std::string& path)
{
    if (!NeedsConversion(path))
        return false;

    XAR_LOG(LOG_I, "%s - start to migrate old log file %s", CONVERT, path);
    // JovLog_20240315.dat becomes _JovLog_20240315.dat, which the pattern in MigrateLogFile does
    // not match, so later loads pass it by. Without a backslash rfind gives npos, and adding 1
    // wraps to 0, the start of the name.
    const size_t nameStart = path.rfind('\\') + 1;
    const std::string movedPath = std::string(path).insert(nameStart, "_");
    // MoveFileA fails when the target exists, which keeps an original set aside earlier from being
    // overwritten.
    if (!MoveFileA(path.c_str(), movedPath.c_str()))
    {
        XAR_LOG(LOG_E, "%s - fail to move %s to %s, skip", CONVERT, path, movedPath);
        return false;
    }
    if (WriteConvertedCopy(movedPath, path, DateOfDailyFile(path.substr(nameStart))))
        return true;

    // Back under its own name, the original gets another try at the next load.
    if (!MoveFileExA(movedPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        XAR_LOG(LOG_E, "%s - fail to move %s to %s, skip", CONVERT, movedPath, path);
    return false;
}

} // namespace

void ConvertOldLogRecord(SXAR_JOV_LOG_ITEM& record, const SXAR_JOV_OLD_LOG_ITEM& old)
{
    // Members not named here become zero, which clears the text of an earlier record when a caller
    // reuses its buffer.
    record = {.byStartMark = old.byStartMark,
              .byDirection = old.byDirection,
              .wPort = old.wPort,
              .dwTime = old.dwTime,
              .wProtocol = old.wProtocol,
              .wEventType = old.wEventType,
              .wSubType = old.wSubType,
              .byEndMark = old.byEndMark};
    CopyText(record.szLocalAddress, DottedText(old.dwLocalIp));
    CopyText(record.szRemoteAddress, DottedText(old.dwRemoteIp));
    std::ranges::copy(old.szProcessPath, record.szProcessPath);
    std::ranges::copy(old.szEventMessage, record.szEventMessage);
}

bool IsOldLogRecordOfDay(const SXAR_JOV_OLD_LOG_ITEM& old, LogDate fileDate)
{
    const LogDate date = LocalDateOf(old.dwTime);
    // A changed time zone can shift a record's local date by a day, so a file of 20240301 takes
    // records of 20240229 to 20240302. Times without a local date are ruled out before AddDays
    // sees them.
    return HasRecordMarks(old) && date != NO_LOG_DATE && AddDays(date, -1) <= fileDate && fileDate <= AddDays(date, 1);
}

int MigrateLogFile()
{
    constexpr char FUNCTION[] = "CXarJovLogManager::MigrateLogFile";

    const std::string pattern = LogFilePath(std::string(DAILY_FILE_PREFIX) + "*" + DAILY_FILE_SUFFIX);
    XAR_LOG(LOG_I, "%s - start: migrate log directory at %s", FUNCTION, pattern);
    const auto names = ListFiles(pattern);
    if (!names)
    {
        XAR_LOG(LOG_W, "%s - couldn't list log directory, error: %d", FUNCTION, GetLastError());
        return 0;
    }

    int converted = 0;
    // The names are collected before the first move. Each success adds 1, and a file that fails
    // does not stop the rest.
    for (const std::string& name : *names)
        converted += _convertToNewLogFile(LogFilePath(name));
    XAR_LOG(LOG_I, "%s - end: migrate log file, converted %d files", FUNCTION, converted);
    return converted;
}
