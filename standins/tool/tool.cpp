#include "common/unique_resource.h"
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

} // namespace

int main(int argc, char** argv)
{
    char program[MAX_PATH];
    const std::string path(program, GetModuleFileNameA(nullptr, program, MAX_PATH));
    const std::string folder = path.substr(0, path.rfind('\\') + 1);
    const std::string name = path.substr(folder.size(), path.rfind('.') - folder.size());

    std::string line = name;
    for (int i = 1; i < argc; ++i)
        line.append("|").append(argv[i]);
    AppendLine(folder + standin::TOOL_JOURNAL, line);

    const auto told = [&](const char* key, const char* fallback) {
        const std::string script = folder + standin::TOOL_SCRIPT;
        const std::string section = argc > 1 ? name + " " + argv[1] : name;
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
    Sleep(toldNumber("PauseMs", "0"));
    return static_cast<int>(toldNumber("ExitCode", "0"));
}
