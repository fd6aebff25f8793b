// Isolates nothing. While the machine counts as isolated, the dump file lists the exceptions, one on each line:
// "192.0.2.1/255.255.255.255 protocol 6 out ports 80,443,8000-8080". The file is the library's only lasting state.
// A context lives from Init to a Deinit that succeeds, and only while the library stays loaded.
#include "companions/libdrossel.h"

#include "common/win32.h"
#include "standins/probe/probe.h"

#include <cstdio>
#include <set>
#include <span>
#include <utility>

struct DrosselContextData
{
    std::wstring dumpFile;
    std::string exceptions;
    int count = 0;
};

namespace
{

std::string DescribePorts(std::span<const uint16_t> ports)
{
    std::string text;
    for (size_t first = 0, last = 0; first < ports.size(); first = ++last)
    {
        while (last + 1 < ports.size() && ports[last + 1] == ports[last] + 1)
            ++last;
        text += (first == 0 ? " ports " : ",") + std::to_string(ports[first]);
        if (last != first)
            text += "-" + std::to_string(ports[last]);
    }
    return text;
}

std::set<DrosselContext>& LiveContexts()
{
    static std::set<DrosselContext> contexts;
    return contexts;
}

bool IsLive(DrosselContext context)
{
    return LiveContexts().contains(context);
}

bool IsIsolated(DrosselContext context)
{
    return GetFileAttributesW(context->dumpFile.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

extern "C" {

#define DECLARE(name, parameters) int name parameters;
DROSSEL_ENTRY_POINTS(DECLARE)

int Init(DrosselContext* context, const wchar_t* dumpFile, const wchar_t* moduleName, uint32_t)
{
    STANDIN_CALL(dumpFile, moduleName);
    *context = new DrosselContextData{dumpFile};
    LiveContexts().insert(*context);
    return 0;
}

int AddOneExcToExcList(DrosselContext context, const char* address, const char* mask, int portCount,
                       const uint16_t* ports, int protocol, DrosselDirection direction)
{
    STANDIN_CALL(address);
    if (!IsLive(context))
        return ERROR_INVALID_HANDLE;
    if ((portCount == 0) != (ports == nullptr))
        return ERROR_INVALID_PARAMETER;
    context->exceptions += std::string(address) + "/" + mask + " protocol " + std::to_string(protocol) +
                           (direction == DROSSEL_INBOUND ? " in" : " out") +
                           DescribePorts({ports, static_cast<size_t>(portCount)}) + "\n";
    ++context->count;
    return 0;
}

int Block(DrosselContext context, int* createdPermitFilters, int* createdBlockFilters)
{
    STANDIN_CALL();
    if (!IsLive(context))
        return ERROR_INVALID_HANDLE;
    const std::wstring& path = context->dumpFile;
    CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
    FILE* const file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return ERROR_OPEN_FAILED;
    fputs(context->exceptions.c_str(), file);
    fclose(file);
    *createdPermitFilters = context->count;
    *createdBlockFilters = 1;
    return 0;
}

int Unblock(DrosselContext context)
{
    STANDIN_CALL();
    if (!IsLive(context))
        return ERROR_INVALID_HANDLE;
    DeleteFileW(context->dumpFile.c_str());
    return 0;
}

int HaveYXFiltersInBFE(DrosselContext context, int* count)
{
    STANDIN_CALL();
    if (!IsLive(context))
        return ERROR_INVALID_HANDLE;
    *count = IsIsolated(context);
    return 0;
}

int Deinit(DrosselContext* context)
{
    STANDIN_CALL();
    if (!IsLive(*context))
        return ERROR_INVALID_HANDLE;
    LiveContexts().erase(*context);
    delete std::exchange(*context, nullptr);
    return 0;
}

int ClearExcList(DrosselContext context)
{
    STANDIN_CALL();
    if (!IsLive(context))
        return ERROR_INVALID_HANDLE;
    *context = {context->dumpFile};
    return 0;
}

int QueryIsolationState(DrosselContext context, int* state)
{
    STANDIN_CALL();
    if (!IsLive(context))
        return ERROR_INVALID_HANDLE;
    *state = IsIsolated(context);
    return 0;
}

int EnumFilter(DrosselContext context)
{
    STANDIN_CALL();
    return IsLive(context) ? 0 : ERROR_INVALID_HANDLE;
}
}
