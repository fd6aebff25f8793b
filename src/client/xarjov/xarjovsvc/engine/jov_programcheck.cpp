#include "engine/jov_programcheck.h"

#include "client/libdigitalsignature/issuer_check.h"
#include "client/libstdmisutils/smu_issuercheckedload.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "common/text.h"

namespace
{

// The same entry as for a library that is refused.
void ReportRefusal(const std::string& path)
{
    WriteWindowsEventLogForIssuerCheckFailed(
        "CCheckedProgram", FormatText("Quorvel agent attempted to run a program not signed by the expected issuer "
                                      "\"%s\". The program was not started. Verify the integrity of the program "
                                      "and try again (%s).",
                                      MAKER_NAME, path));
}

DWORD Check(const CPinnedLibrary& file, const std::string& path)
{
    // INVALID_FILE_ATTRIBUTES has the folder bit as well.
    if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
        return ERROR_FILE_NOT_FOUND;
    if (file && CheckFileIssuer(file.Path().c_str(), MAKER_NAME_W))
        return ERROR_SUCCESS;

    XAR_LOG(LOG_E, "[CCheckedProgram] %s is not signed by %s, and is not run", path, MAKER_NAME);
    ReportRefusal(path);
    return ERROR_FAILED_ISSUER_CHECK;
}

} // namespace

CCheckedProgram::CCheckedProgram(const std::string& path)
    : m_file(MBWC::MBToWCString(path.c_str())), m_error(Check(m_file, path))
{
}

std::string ProgramOf(const std::string& commandLine)
{
    if (commandLine.starts_with('"'))
        return commandLine.substr(1, commandLine.find('"', 1) - 1);
    return commandLine.substr(0, commandLine.find_first_of(" \t"));
}
