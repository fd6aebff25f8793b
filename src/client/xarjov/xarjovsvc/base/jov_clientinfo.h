// What the registry says about this client: what its user may decide, and who manages it.
#pragma once

#include "common/win32.h"

#include <string>

// The client's own firewall switches. They count only when AllowConfigJOV is set.
struct JovLocalPrivilege
{
    DWORD EnableJOV = 1;
    DWORD EnableIDS = 1;
    DWORD EnableJOVAlert = 0;
    DWORD AllowConfigJOV = 0;
};

// Fills `privilege` in any case. Not 0 only when it cannot be told whether the client is locked.
int jov_GetLocalPrivilege(JovLocalPrivilege& privilege);

// What cannot be read stays empty or 0.
struct XarServerClientInfo
{
    std::string serverName;
    std::string domainId;
    std::string clientId;
    DWORD serverPort = 0;
    DWORD localServerPort = 0; // the port on which this client listens
    DWORD clientStatus = 0;
};

// The ports of a management server that is installed on this very machine.
struct XarMasterPorts
{
    DWORD domainPort = 0;
    DWORD sslPort = 0;
    DWORD clientLocalServerPort = 0;
};

// Fails only when the client key cannot be opened.
int jov_GetXarServerClientInfo(XarServerClientInfo& info, XarMasterPorts* masterPorts = nullptr);

// The folder of a management server on this machine; false when there is none.
bool GetServerLocalPath(std::string& folder);

// In that folder: the ports of the server.
inline constexpr char SERVER_PORTS_FILE[] = "xarscan.ini";
