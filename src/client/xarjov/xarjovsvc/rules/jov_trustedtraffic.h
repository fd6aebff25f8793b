// The traffic that the client needs for its own work, and that no policy may block.
#pragma once

#include "base/jov_clientinfo.h"
#include "engine/jov_rulerecords.h"
#include "network/jov_serveraddresses.h"

#include <string>
#include <vector>

struct TrustedTraffic
{
    SXAR_JOV_RULE_IP source;
    SXAR_JOV_RULE_IP destination;
    std::string destinationPorts; // empty: any
    JovL4Proto protocol = JOV_L4_TCP;
    std::wstring program; // empty: any
};

using TrustedTrafficList = std::vector<TrustedTraffic>;

// The servers that the client talks to besides its management server.
struct ServiceServers
{
    AddressList relay;
    DWORD relayPort;
    AddressList datalake;
    DWORD datalakePort;
    AddressList upload;
};

// Blocks on a name lookup for each host.
ServiceServers ResolveServiceServers();

// To the management, relay, data-lake and file-upload servers of the address's own family.
TrustedTrafficList TrafficToServers(const CXarSockAddrStorage& addrNic, const XarServerClientInfo& client,
                                    const XarMasterPorts& master, const ServiceServers& servers);

// On the ports of the client, the hosted agent, and a management server on this machine.
TrustedTrafficList TrafficOnOwnPorts(const CXarSockAddrStorage& addrNic, const XarServerClientInfo& client,
                                     const XarMasterPorts& master);

// To the web site of a management server on this machine.
TrustedTrafficList TrafficToOwnWebSite(const CXarSockAddrStorage& addrNic, const XarMasterPorts& master);

TrustedTrafficList TrafficOfOwnPrograms(const CXarSockAddrStorage& addrNic);
