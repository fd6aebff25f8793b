#include "rules/jov_trustedtraffic.h"

#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"
#include "rules/jov_clientlayout.h"

#include <optional>

namespace
{

constexpr const char* FUNCTION = "CXarJovRuleTable::InitRuleTable";

using EntryText = CheckedFormat<char, const char*, size_t, std::string>;

// The log lines for one kind of server. Each starts with the function's name.
struct ServerLogTexts
{
    LogLevel level;
    CheckedFormat<char, const char*, size_t> count;
    EntryText entry;
    LogLevel unusableLevel;
    CheckedFormat<char, const char*> unusable;
    std::optional<EntryText> added;
};

constexpr ServerLogTexts MANAGEMENT_SERVERS{
    LOG_DEBUG,
    "%s()[IPv6] g_vectorXarSockAddrStorageServers.size()=%d",
    "%s()[IPv6] g_vectorXarSockAddrStorageServers[%d]=%s",
    LOG_WARNING,
    "%s()[IPv6] server address is invalid, or client is server.",
};
constexpr ServerLogTexts RELAY_SERVERS{
    LOG_DEBUG,
    "%s() vectorPellowRelayServer.size()=%d",
    "%s() vectorPellowRelayServer[%d]=%s",
    LOG_WARNING,
    "%s() Pellow Relay server address is invalid, or client is server.",
    EntryText("%s() Add Pellow Relay Server IP index=%d address=%s"),
};
constexpr ServerLogTexts DATALAKE_SERVERS{
    LOG_D,
    "%s - vecDatalakeServer.size(): %d",
    "%s - vecDatalakeServer[%d]: %s",
    LOG_D,
    "%s - Datalake server address is invalid, or client is server.",
    EntryText("%s - Add datalake server IP index: %d address: %s"),
};
constexpr ServerLogTexts UPLOAD_SERVERS{
    LOG_D,
    "%s - vecDatalakeFileUploadServer.size(): %d",
    "%s - vecDatalakeFileUploadServer[%d]: %s",
    LOG_D,
    "%s - Datalake upload server address is invalid, or client is server.",
    EntryText("%s - Add datalake file upload server IP index: %d address: %s"),
};

TrustedTrafficList TrafficTo(const AddressList& servers, const std::string& ports, const CXarSockAddrStorage& addrNic,
                             const ServerLogTexts& texts)
{
    TrustedTrafficList traffic;
    XAR_LOG(texts.level, texts.count, FUNCTION, servers.size());
    for (size_t i = 0; i < servers.size(); ++i)
    {
        const CXarSockAddrStorage& server = servers[i];
        XAR_LOG(texts.level, texts.entry, FUNCTION, i, server.ToString());
        if (!server.IsValid())
            XAR_LOG(texts.unusableLevel, texts.unusable, FUNCTION);
        else if (server.GetFamily() == addrNic.GetFamily())
        {
            traffic.push_back({OneAddress(addrNic), OneAddress(server), ports});
            if (texts.added)
                XAR_LOG(texts.level, *texts.added, FUNCTION, i, server.ToString());
        }
    }
    return traffic;
}

std::string WithMasterSslPort(DWORD port, const XarMasterPorts& master)
{
    return std::to_string(port) + (master.sslPort != 0 ? "," + std::to_string(master.sslPort) : "");
}

void Append(TrustedTrafficList& traffic, const TrustedTrafficList& more)
{
    traffic.insert(traffic.end(), more.begin(), more.end());
}

} // namespace

ServiceServers ResolveServiceServers()
{
    ServiceServers servers{.relayPort = HTTPS_PORT, .datalakePort = HTTPS_PORT};
    jov_GetPellowRelayServerIP(servers.relay, &servers.relayPort);
    jov_GetDatalakeServerIP(servers.datalake, &servers.datalakePort);
    jov_GetFileUploadServerIP(servers.upload);
    return servers;
}

TrustedTrafficList TrafficToServers(const CXarSockAddrStorage& addrNic, const XarServerClientInfo& client,
                                    const XarMasterPorts& master, const ServiceServers& servers)
{
    TrustedTrafficList traffic =
        TrafficTo(jov_CopyServerAddresses(), WithMasterSslPort(client.serverPort, master), addrNic, MANAGEMENT_SERVERS);
    if (jov_IsServerMachine())
        traffic.clear();

    Append(traffic, TrafficTo(servers.relay, std::to_string(servers.relayPort), addrNic, RELAY_SERVERS));
    Append(traffic, TrafficTo(servers.datalake, std::to_string(servers.datalakePort), addrNic, DATALAKE_SERVERS));
    Append(traffic, TrafficTo(servers.upload, std::to_string(HTTPS_PORT), addrNic, UPLOAD_SERVERS));
    return traffic;
}

TrustedTrafficList TrafficOnOwnPorts(const CXarSockAddrStorage& addrNic, const XarServerClientInfo& client,
                                     const XarMasterPorts& master)
{
    const SXAR_JOV_RULE_IP local = OneAddress(addrNic);
    const SXAR_JOV_RULE_IP any = AnyAddress();

    const std::string listeningPort = std::to_string(client.localServerPort);
    TrustedTrafficList traffic = {{any, local, listeningPort}, {local, any, listeningPort}};
    if (MachineKeyExists(REG_HOSTED_AGENT_KEY))
    {
        const TrustedTrafficList hostedAgent = {
            {local, any, "443", JOV_L4_TCP}, {any, any, "61116", JOV_L4_TCP}, {any, any, "61117", JOV_L4_UDP},
            {any, any, "61118", JOV_L4_UDP}, {any, any, "61119", JOV_L4_UDP},
        };
        Append(traffic, hostedAgent);
    }
    if (master.domainPort != 0)
        traffic.push_back({any, local, WithMasterSslPort(master.domainPort, master)});
    if (master.clientLocalServerPort != 0)
        traffic.push_back({local, AllAddressesBut(addrNic), std::to_string(master.clientLocalServerPort)});
    return traffic;
}

TrustedTrafficList TrafficToOwnWebSite(const CXarSockAddrStorage& addrNic, const XarMasterPorts& master)
{
    DWORD port = 0;
    if (!GetServerSslPort(port) || port == master.sslPort)
        return {};
    return {{AnyAddress(), OneAddress(addrNic), std::to_string(port)}};
}

TrustedTrafficList TrafficOfOwnPrograms(const CXarSockAddrStorage& addrNic)
{
    std::wstring folder;
    if (!GetApplicationPath(folder))
        return {};

    const SXAR_JOV_RULE_IP any = AnyAddress();
    TrustedTrafficList traffic = {
        {.source = OneAddress(addrNic), .destination = any, .program = folder + L"Mervic.exe"}};
    if (MachineKeyExists(REG_HOSTED_AGENT_KEY))
    {
        std::wstring updater = folder;
        AppendPath(updater, L"..\\PelmetSUpdater\\PelmetSUpdater.exe");
        for (const std::wstring& program : {folder + L"HostedAgent\\HostedAgent.exe", updater})
            traffic.push_back({.source = any, .destination = any, .program = program});
    }
    return traffic;
}
