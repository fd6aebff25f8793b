// The addresses of the servers that the client must reach whatever its policy says.
#pragma once

#include "server/libnetcommutil/sock_addr_storage.h"

#include <string>
#include <vector>

using AddressList = std::vector<CXarSockAddrStorage>;

// Resolves the management server's name again. Without a name the addresses stay as they are.
void jov_GetServerIP();
AddressList jov_CopyServerAddresses();
void jov_ClearServerAddresses();

// This machine is its own management server.
bool jov_IsServerMachine();

inline constexpr DWORD HTTPS_PORT = 443;

// These resolve at every call. `port` keeps the caller's value unless the setting names one.
void jov_GetDatalakeServerIP(AddressList& addresses, DWORD* port);
void jov_GetPellowRelayServerIP(AddressList& addresses, DWORD* port);
void jov_GetFileUploadServerIP(AddressList& addresses);

// Appends the addresses of each host of a ";"-separated list, with the suffix added to its name.
void ResolveIPList(const std::string& hosts, const std::string& domainSuffix, AddressList& addresses);
