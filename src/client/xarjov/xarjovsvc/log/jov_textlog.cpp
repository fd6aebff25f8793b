#include "log/jov_textlog.h"

#include "base/jov_state.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/mbwc.h"
#include "common/text.h"

#include <stdexcept>

namespace
{

constexpr size_t MAX_LINE_LENGTH = 1023;

void Require(bool condition, const char* failure)
{
    if (!condition)
        throw std::runtime_error(failure);
}

std::string FormatTime(const char* format, const tm& localTime)
{
    char text[10];
    Require(strftime(text, sizeof text, format, &localTime) != 0, "Occur error when strftime returns 0.");
    return text;
}

std::string FormatLine(const SXAR_JOV_LOG_ITEM& record, const tm& localTime)
{
    const std::string local(TextOf(record.szLocalAddress));
    const std::string remote(TextOf(record.szRemoteAddress));
    Require(!local.empty() && !remote.empty(), "Occur error when ip convert (ip string is empty).");

    // Not left to the format's %S, which gives up at the first character outside the C locale.
    const std::string message = MBWC::WCToMBString(std::wstring(TextOf(record.szEventMessage)).c_str());
    return FormatText("%s<;>%s<;>%s<;>%s<;>%u<;>%u<;>%u<;>%u<;>%u<;>%s<;>%s\n", FormatTime("%Y%m%d", localTime),
                      FormatTime("%H%M%S", localTime), local, remote, record.wProtocol, record.wEventType,
                      record.wSubType, record.wPort, record.byDirection, std::string(TextOf(record.szProcessPath)),
                      message)
        .substr(0, MAX_LINE_LENGTH);
}

UniqueHandle OpenTextLog()
{
    Require(!GetHostProgramPath().empty(), "Occur error when GetModuleFileName returns 0.");
    const std::string hostFolder = GetHostFolder();
    Require(!hostFolder.empty(), "Occur error in strAppPath.find_last_of()");

    const std::string folder = hostFolder + JOV_FOLDER_NAME;
    Require(PathExists(folder) || CreateDirectoryA(folder.c_str(), nullptr), "Fail to create firewall log directory");

    UniqueHandle file(CreateFileA((folder + "\\XarJov.log").c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    Require(static_cast<bool>(file), "Fail to open or create filewall log");
    return file;
}

} // namespace

bool FlushBromLog(const SXAR_JOV_LOG_ITEM& record, const tm& localTime)
{
    constexpr char FUNCTION[] = "CXarJovLogManager::FlushBromLog";

    try
    {
        const std::string line = FormatLine(record, localTime);
        const UniqueHandle file = OpenTextLog();
        DWORD written = 0;
        Require(WriteFile(file.Get(), line.data(), line.size(), &written, nullptr) && written == line.size(),
                "Fail to write filewall log");
        return true;
    }
    catch (const std::runtime_error& failure)
    {
        XAR_LOG(LOG_FATAL, "%s - %s", FUNCTION, failure.what());
    }
    catch (...)
    {
        XAR_LOG(LOG_FATAL, "%s - Unknown exception has occured = %d", FUNCTION, GetLastError());
    }
    return false;
}
