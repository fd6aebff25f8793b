#include "common/file_system.h"
#include "common/unique_resource.h"
#include "standins/tool/idle_service.h"
#include "standins/tool/tool_control.h"

#include <cstdio>
#include <string>

namespace
{

void AppendLine(const std::string& path, const std::string& line)
{
    const UniqueHandle file(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(file.Get(), (line + "\n").c_str(), line.size() + 1, &written, nullptr);
}

// Under the name of a driver installer, the tool copies the driver's file and starts a service in its place. With
// the installer's own code for a reboot, the driver is installed and starts only with the next boot.
bool ActAsDriverInstaller(const std::string& name, const std::string& option, DWORD exitCode)
{
    constexpr struct
    {
        const char* name;
        const char* install;
        const char* remove;
        const char* service;
        const char* file;
        DWORD rebootExitCode;
    } INSTALLERS[] = {
        {"zandr", "-ir", "-ur", "yxrix", "YX_RIX.sys", 0xa0010400},
        {"yxlwfins", "-i", "-u", "yxlwf", "YXLWF.sys", 0x20010001},
        {"yxwfpins", "-i", "-u", "yxwfp", "YXWFP.sys", 0},
    };

    char systemFolder[MAX_PATH] = {};
    GetSystemDirectoryA(systemFolder, MAX_PATH);
    for (const auto& installer : INSTALLERS)
    {
        if (name != installer.name || (option != installer.install && option != installer.remove))
            continue;

        const bool bAwaitsReboot =
            option == installer.install && installer.rebootExitCode != 0 && exitCode == installer.rebootExitCode;
        if (exitCode != 0 && !bAwaitsReboot)
            return true;

        const std::string installed = std::string(systemFolder) + "\\drivers\\" + installer.file;
        DeleteFileA(installed.c_str());
        if (option == installer.remove)
            return standin::RemoveIdleService(installer.service);
        return CopyFileA((GetHostFolder() + installer.file).c_str(), installed.c_str(), TRUE) &&
               (bAwaitsReboot ? standin::AddIdleService(installer.service)
                              : standin::StartIdleService(installer.service));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string option = argc > 1 ? argv[1] : "";
    if (argc == 3 && option == standin::RUN_AS_SERVICE)
        return standin::RunIdleService(argv[2]) ? EXIT_SUCCESS : EXIT_FAILURE;

    const std::string path = GetHostProgramPath();
    const std::string folder = GetHostFolder();
    const std::string name = path.substr(folder.size(), path.rfind('.') - folder.size());

    std::string line = name;
    for (int i = 1; i < argc; ++i)
        line.append("|").append(argv[i]);
    AppendLine(folder + standin::TOOL_JOURNAL, line);

    const auto told = [&](const char* key, const char* fallback) {
        const std::string script = folder + standin::TOOL_SCRIPT;
        const std::string section = argc > 1 ? name + " " + option : name;
        char general[256];
        char value[256];
        GetPrivateProfileStringA(name.c_str(), key, fallback, general, sizeof general, script.c_str());
        GetPrivateProfileStringA(section.c_str(), key, general, value, sizeof value, script.c_str());
        return std::string(value);
    };
    const auto toldNumber = [&](const char* key, const char* fallback) {
        return std::stoul(told(key, fallback), nullptr, 0);
    };

    const std::string output = told("Output", "");
    for (auto left = toldNumber("Repeat", "1"); left != 0; --left)
        fputs(output.c_str(), stdout);
    fflush(stdout);
    if (const std::string awaited = told("AwaitEvent", ""); !awaited.empty())
    {
        constexpr DWORD PATIENCE_MS = 60000;
        const UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, awaited.c_str()));
        WaitForSingleObject(event.Get(), PATIENCE_MS);
    }
    Sleep(toldNumber("PauseMs", "0"));

    // An installer that is told to fail changes nothing.
    const DWORD exitCode = toldNumber("ExitCode", "0");
    const bool bDone = ActAsDriverInstaller(name, option, exitCode);
    return exitCode ? static_cast<int>(exitCode) : bDone ? EXIT_SUCCESS : EXIT_FAILURE;
}
