/*
 * Prepares the machine so that the module finds a client around it: registry values, a pattern
 * file in the host's folder and the programs that the sample connections name. The settings go to
 * HKEY_LOCAL_MACHINE, so the process needs the right to write there. The first failure is thrown
 * and what was written before it stays.
 */
#include "common/client_keys.h"
#include "common/file_system.h"
#include "common/unique_resource.h"
#include "standins/common/files.h"
#include "standins/host/host.h"

#include <filesystem>
#include <stdexcept>

namespace
{

void SetValue(const char* key, const char* name, DWORD type, const void* data, size_t size)
{
    if (RegSetKeyValueA(HKEY_LOCAL_MACHINE, key, name, type, data, size) != ERROR_SUCCESS)
        throw std::runtime_error(std::string("cannot write the registry value ") + name);
}

void SetValue(const char* key, const char* name, const std::string& text)
{
    // The size of a REG_SZ value includes the terminating zero, hence the extra byte.
    SetValue(key, name, REG_SZ, text.c_str(), text.size() + 1);
}

void SetValue(const char* key, const char* name, DWORD number)
{
    SetValue(key, name, REG_DWORD, &number, sizeof number);
}

} // namespace

void host::SetUpClient()
{
    // The same folder that PutClientFile writes to, so the module is pointed at the files placed
    // there.
    SetValue(REG_CLIENT_KEY, "Application Path", GetHostFolder());
    SetValue(REG_CLIENT_KEY, "IP", standin::LOCAL_IPV4);
    SetValue(REG_CLIENT_KEY, "Server", "server.example");
    SetValue(REG_CLIENT_KEY, "ServerPort", 8080);
    SetValue(REG_CLIENT_KEY, "LocalServerPort", 21112);
    SetValue(REG_CLIENT_KEY, "DomainID", "example-domain");
    SetValue(REG_CLIENT_KEY, "GUID", "example-client");
    SetValue(REG_JOV_KEY, "AllowConfigJOV", DWORD{0});
    SetValue(REG_MISC_KEY, "IsLocked", 1);
    PutClientFile("yxf10000.ptn", "a stand-in network-virus pattern\n");
}

void host::PutClientFile(const std::string& name, const std::string& bytes)
{
    if (!standin::WriteWholeFile(GetHostFolder() + name, bytes))
        throw std::runtime_error("cannot write " + name + ": error " + std::to_string(GetLastError()));
}

// The engine matches some programs by their hash, which a program that is not there has none of.
void host::PutSamplePrograms(const std::vector<Sample>& samples)
{
    for (const Sample& sample : samples)
    {
        const std::string& program = sample.connection.program;
        // A program that exists is never overwritten, and a connection without a program needs no
        // file.
        if (program.empty() || PathExists(program))
            continue;
        std::error_code error;
        // The error is not examined, as a folder that could not be made shows when the file is
        // written. Passing it keeps the call from throwing an exception of its own.
        std::filesystem::create_directories(std::filesystem::path(program).parent_path(), error);
        // Every program placed here has the same content and therefore the same hash, so a rule
        // that goes by the hash alone cannot tell them apart.
        if (!standin::WriteWholeFile(program, "a sample program\n"))
            throw std::runtime_error("cannot put " + program + " in place: error " + std::to_string(GetLastError()));
    }
}
