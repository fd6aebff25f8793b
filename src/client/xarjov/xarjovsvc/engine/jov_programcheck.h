// The programs that the client's updater delivers run only with the maker's signature.
#pragma once

#include "server/libfileio/pinned_library.h"

#include <string>

// Checks the program's file, and holds it against writers and renames until the object goes, so that what runs
// is what was checked. A refusal goes to the Windows event log, as a refused library does.
class CCheckedProgram
{
public:
    explicit CCheckedProgram(const std::string& path);

    explicit operator bool() const { return m_error == ERROR_SUCCESS; }

    // ERROR_FILE_NOT_FOUND, or ERROR_FAILED_ISSUER_CHECK for a file that is there and was refused.
    DWORD Error() const { return m_error; }

private:
    CPinnedLibrary m_file;
    DWORD m_error;
};

// The program that a command line names, as CreateProcess reads a quoted or unquoted first word.
std::string ProgramOf(const std::string& commandLine);
