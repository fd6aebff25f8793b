// An initialised module on a machine that has neither the engine nor its drivers, and that judges the signatures of
// the programs that it starts as Windows does.
#pragma once

#include "base/jov_result.h"
#include "common/registry.h"
#include "common/service_handles.h"
#include "engine/jov_xarjovrixadapter.h"
#include "standins/tool/idle_service.h"
#include "tests/client/libdigitalsignature/signed_files.h"
#include "tests/support/service_fixture.h"

using Adapter = CXarJovRixAdapter;

class InstallTest : public ServiceTest
{
protected:
    InstallTest()
    {
        RemoveDrivers();
        SkipSleeps();
        MendWineTrust();
    }

    static void RunOn(const WindowsVersion& version)
    {
        PretendWindows(version);
        jov_GetOS();
    }

    static void RemoveDrivers()
    {
        for (const JovDriver& driver : JOV_DRIVERS)
        {
            EXPECT_TRUE(standin::RemoveIdleService(driver.service));
            DeleteKey(REG_SERVICES_KEY "\\" + std::string(driver.service));
            DeleteFileA((jov_GetSystemDriverFolder() + driver.file).c_str());
        }
    }

    // Registered, but with no program behind it.
    static void AddStoppedService(const char* name, DWORD type = SERVICE_WIN32_OWN_PROCESS,
                                  DWORD start = SERVICE_DEMAND_START)
    {
        const UniqueService service(CreateServiceA(ServiceHandles(name).manager.Get(), name, name, SERVICE_ALL_ACCESS,
                                                   type, start, SERVICE_ERROR_NORMAL, "C:\\no where\\x.exe", nullptr,
                                                   nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(service) << name << ": " << GetLastError();
    }

    // Runs, and hangs in "stop pending" from the first request to stop until the guard goes.
    static auto AddStuckService(const char* name)
    {
        TellTool(name, "Stuck", "1");
        EXPECT_TRUE(standin::StartIdleService(name));
        return ScopeExit([name] {
            TellTool(name, "Stuck", "0");
            EXPECT_TRUE(standin::RemoveIdleService(name));
        });
    }

    // The payloads of one command so far.
    static std::vector<uint32_t> Sent(const IpcCommand& command)
    {
        std::vector<uint32_t> payloads;
        for (const standin::SentCommand& sent : standin::SentCommands(command.code))
            payloads.push_back(sent.PayloadAs<uint32_t>());
        return payloads;
    }

    static std::vector<uint32_t> Locks() { return Sent(IPC_CMD_LOCK_RESOURCE_UNPROTECTED); }

    // A signed program of the client folder without its signature, with one byte changed, and signed in the maker's
    // name under a root that is not trusted, all still runnable.
    static std::vector<std::pair<std::string, std::string>> UntrustedCopiesOf(const std::string& program)
    {
        std::string bytes = GetFile(program);
        std::string changed = bytes;
        changed[changed.find("DOS mode")] = 'd';

        const auto& dos = *reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
        auto& nt = *reinterpret_cast<IMAGE_NT_HEADERS*>(bytes.data() + dos.e_lfanew);
        IMAGE_DATA_DIRECTORY& signature = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
        const DWORD signatureAt = signature.VirtualAddress;
        EXPECT_NE(signatureAt, 0u) << program << " is not signed";
        signature = {};
        bytes.resize(signatureAt ? signatureAt : bytes.size());
        return {{"unsigned", bytes}, {"modified", changed}, {"untrusted root", SignedFileBytes("impostor-" + program)}};
    }
};
