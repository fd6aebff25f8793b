// The entry points that need no running engine: its service, versions, pattern files and adapters.
#include "common/file_system.h"
#include "standins/common/files.h"
#include "standins/yxjovapi/entry_points.h"

#include <iphlpapi.h>

#include <algorithm>

using namespace standin;

namespace
{

std::vector<EngineAdapter> AdaptersOfMachine()
{
    ULONG size = 0;
    GetAdaptersInfo(nullptr, &size);
    std::vector<IP_ADAPTER_INFO> buffer(size / sizeof(IP_ADAPTER_INFO) + 1);
    if (GetAdaptersInfo(buffer.data(), &size) != ERROR_SUCCESS)
        return {};

    std::vector<EngineAdapter> adapters;
    for (const IP_ADAPTER_INFO* info = buffer.data(); info; info = info->Next)
    {
        adapters.push_back({{}, info->IpAddressList.IpMask.String, info->Type, info->GatewayList.IpAddress.String});
        std::copy_n(info->Address, adapters.back().mac.size(), adapters.back().mac.begin());
    }
    return adapters;
}

record::Adapter RecordOf(const EngineAdapter& adapter)
{
    const auto ipv4 = [](const std::string& text) { return Address::Parse(text).value_or(Address()).Ipv4(); };
    record::Adapter raw{
        .interfaceType = adapter.interfaceType, .mask = htonl(ipv4(adapter.mask)), .gateway = ipv4(adapter.gateway)};
    std::ranges::copy(adapter.mac, raw.mac);
    std::ranges::copy(adapter.gatewayMac, raw.gatewayMac);
    return raw;
}

} // namespace

int yxJovSrvInstall(const wchar_t* program, const wchar_t* displayName, const wchar_t* description)
{
    STANDIN_CALL(program, displayName, description);
    return InstallEngineService(program, displayName, description);
}

int yxJovSrvUninstall()
{
    STANDIN_CALL();
    return RemoveEngineService();
}

int yxJovSrvStart()
{
    STANDIN_CALL();
    return StartEngineService();
}

int yxJovSrvStop()
{
    STANDIN_CALL();
    return StopEngineService();
}

int yxJovIsInstalled(uint32_t* installed)
{
    STANDIN_CALL();
    *installed = IsEngineInstalled();
    return 0;
}

// Built without it, the library stands for an older engine's, which lacks it.
#ifndef STANDIN_WITHOUT_RUNNING_QUERY
int yxJovIsRunning(uint32_t* running)
{
    STANDIN_CALL();
    *running = IsEngineRunning();
    return 0;
}
#endif

int yxJovGetVersion(YxJovContext context, void*, YxJovEngineVersion* version, void*, uint32_t* pattern)
{
    STANDIN_CALL();
    if (const int refused = CheckContext(*LockedEngine(), context))
        return refused;
    const EngineVersion own = LockedEngine()->version;
    if (version)
        *reinterpret_cast<record::Version*>(version) = {LOBYTE(own.major), LOBYTE(own.minor), own.build};
    if (pattern)
        *pattern = PatternNumberOf(GetEngineSwitches().patternFile);
    return 0;
}

int yxJovGetVersionEx(YxJovContext, YxJovVersionEx* version)
{
    STANDIN_CALL();
    const EngineVersion tdi = LockedEngine()->tdiVersion;
    *reinterpret_cast<record::VersionEx*>(version) = {{}, tdi.major, tdi.minor, tdi.build};
    return 0;
}

int yxJovGetAdapterInfo(YxJovContext context, YxJovAdapterInfo* buffer, uint32_t* count)
{
    STANDIN_CALL();
    if (const int refused = CheckContext(*LockedEngine(), context))
        return refused;
    const auto given = LockedEngine()->adapters;
    std::vector<record::Adapter> records;
    std::ranges::transform(given ? *given : AdaptersOfMachine(), std::back_inserter(records), RecordOf);
    return GiveList(records, reinterpret_cast<record::Adapter*>(buffer), count);
}

int yxJovPymGetLastPattern(YxJovContext context, const wchar_t* folder, const wchar_t* mask, wchar_t* file,
                           uint32_t* size)
{
    STANDIN_CALL(folder, mask);
    if (const int refused = CheckContext(*LockedEngine(), context))
        return refused;
    if (!PathExists(Narrow(folder)))
        return YXJOV_ERR_PATH_NOT_FOUND;
    const auto name = NewestPatternIn(Narrow(folder), Narrow(mask));
    if (!name)
        return YXJOV_ERR_FILE_NOT_FOUND;
    const std::string path = WithTrailingBackslash(Narrow(folder)) + *name;
    return *size != 0 && MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, file, *size) ? 0 : ENGINE_BAD_ARGUMENT;
}

int yxJovFwQuarantineIsSupported(uint32_t* supported)
{
    STANDIN_CALL();
    *supported = LockedEngine()->quarantineSupported;
    return 0;
}

// The module binds these four and never calls them.
int yxJovApfGetHash()
{
    STANDIN_CALL();
    return ENGINE_BAD_ARGUMENT;
}

int yxJovGetIPAddress()
{
    STANDIN_CALL();
    return ENGINE_BAD_ARGUMENT;
}

int yxJovIsIPv6Enabled()
{
    STANDIN_CALL();
    return ENGINE_BAD_ARGUMENT;
}

int yxJovIpv6Enable()
{
    STANDIN_CALL();
    return ENGINE_BAD_ARGUMENT;
}
