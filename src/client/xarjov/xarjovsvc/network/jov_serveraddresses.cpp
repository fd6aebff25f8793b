#include "network/jov_serveraddresses.h"

#include "base/jov_clientinfo.h"
#include "base/jov_settings.h"
#include "base/jov_sync.h"
#include "build_settings.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "common/text.h"
#include "network/jov_localaddresses.h"
#include "server/libnetcommutil/host.h"

#include <winhttp.h>

#include <cstring>

namespace
{

constexpr char DATALAKE_KEY[] = REG_CLIENT_KEY "\\DataLake";
constexpr char RELAY_KEY[] = REG_CLIENT_KEY "\\PellowServer";
constexpr DWORD MAX_SETTING_BYTES = MAX_PATH + 1;

constexpr struct
{
    const char* value;
    const char* defaultHosts;
    const char* domainSuffix;
} UPLOAD_GROUPS[] = {
    {"DataLakeFileUploadSite_INTSTG", XARJOV_UPLOAD_INTSTG_HOSTS, XARJOV_UPLOAD_INTSTG_SUFFIX},
    {"DataLakeFileUploadSite_PROD", XARJOV_UPLOAD_PROD_HOSTS, XARJOV_UPLOAD_PROD_SUFFIX},
};

CXarJovLock g_serverListLock;
AddressList g_vectorXarSockAddrStorageServers;

void ReplaceServerList(AddressList addresses)
{
    const std::lock_guard lock(g_serverListLock);
    g_vectorXarSockAddrStorageServers.swap(addresses);
}

// Appends the host's valid addresses, and returns how many it has in all.
int AppendAddressesOf(const std::string& hostName, AddressList& addresses)
{
    CXarHost host(hostName);
    host.Resolve();

    // The way through the text drops the scope of an IPv6 address.
    CNetAddress address;
    for (unsigned i = 0; host.GetAddress(i, &address); ++i)
    {
        if (address.IsValid())
            addresses.emplace_back(address.ToString().c_str());
    }
    return host.GetAddressCount();
}

bool SplitUrl(const std::string& url, std::string& hostName, DWORD& port)
{
    const std::wstring wideUrl = MBWC::MBToWCString(url.c_str());
    URL_COMPONENTS parts{.dwStructSize = sizeof parts, .dwHostNameLength = MAXDWORD};
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts))
        return false;
    hostName = MBWC::WCToMBString(std::wstring(parts.lpszHostName, parts.dwHostNameLength).c_str());
    port = parts.nPort;
    return true;
}

bool AreIdentical(const sockaddr_storage& left, const sockaddr_storage& right)
{
    return memcmp(&left, &right, sizeof left) == 0;
}

} // namespace

void jov_GetServerIP()
{
    XarServerClientInfo info;
    jov_GetXarServerClientInfo(info);
    if (info.serverName.empty())
    {
        XAR_LOG(LOG_FATAL, "jov_GetServerIP() fail to get server name.");
        return;
    }

    AddressList addresses;
    const int count = AppendAddressesOf(info.serverName, addresses);
    XAR_LOG(LOG_DEBUG, "jov_GetServerIP() szServerName=%s, xarHost.GetAddressCount()=%d", info.serverName, count);
    for (const CXarSockAddrStorage& address : addresses)
        XAR_LOG(LOG_DEBUG, "jov_GetServerIP() server address=%s", address.ToString());
    ReplaceServerList(std::move(addresses));
}

AddressList jov_CopyServerAddresses()
{
    const std::lock_guard lock(g_serverListLock);
    return g_vectorXarSockAddrStorageServers;
}

void jov_ClearServerAddresses()
{
    ReplaceServerList({});
}

bool jov_IsServerMachine()
{
    const AddressList servers = jov_CopyServerAddresses();
    const std::vector<JovLocalAddress> locals = jov_CopyLocalAddresses();
    return std::ranges::find_first_of(locals, servers, AreIdentical, &JovLocalAddress::address) != locals.end();
}

void jov_GetDatalakeServerIP(AddressList& addresses, DWORD* port)
{
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, DATALAKE_KEY) != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_D, "%s - Unable to open datalake server registry.", __func__);
        return;
    }

    std::string url;
    std::string hostName;
    key.ReadString("DataLakeLogURL", url, MAX_SETTING_BYTES);
    if (url.empty() || !SplitUrl(url, hostName, *port))
    {
        XAR_LOG(LOG_D, "%s - Unable to get datalake URL.", __func__);
        return;
    }

    const int count = AppendAddressesOf(hostName, addresses);
    XAR_LOG(LOG_D, "%s - Datalake server: %s, address count =%d", __func__, hostName, count);
}

void jov_GetPellowRelayServerIP(AddressList& addresses, DWORD* /*port*/)
{
    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, RELAY_KEY) != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_D, "%s - Unable to open relay server registry.", __func__);
        return;
    }

    std::string hostName;
    key.ReadString("Location", hostName, MAX_SETTING_BYTES);
    if (key.ReadDwordOr("Registered", 0) == 0 || hostName.empty())
    {
        XAR_LOG(LOG_D, "%s - No relay server is registered.", __func__);
        return;
    }

    addresses.clear();
    const int count = AppendAddressesOf(hostName, addresses);
    XAR_LOG(LOG_D, "%s - Relay server: %s, address count =%d", __func__, hostName, count);
}

void jov_GetFileUploadServerIP(AddressList& addresses)
{
    for (const auto& group : UPLOAD_GROUPS)
    {
        std::string hosts = ReadRegString(HKEY_LOCAL_MACHINE, DATALAKE_KEY, group.value, "", KEY_WOW64_32KEY);
        if (hosts.empty())
        {
            hosts = group.defaultHosts;
            WriteRegString(HKEY_LOCAL_MACHINE, DATALAKE_KEY, group.value, hosts, KEY_WOW64_32KEY);
        }
        ResolveIPList(hosts, group.domainSuffix, addresses);
    }
    ResolveIPList(XARJOV_UPLOAD_FIXED_HOST, XARJOV_UPLOAD_FIXED_SUFFIX, addresses);
}

void ResolveIPList(const std::string& hosts, const std::string& domainSuffix, AddressList& addresses)
{
    for (const std::string_view host : SplitText(hosts, ';'))
    {
        const std::string name = std::string(host) + domainSuffix;
        const int count = AppendAddressesOf(name, addresses);
        XAR_LOG(LOG_D, "%s - Datalake File Upload FQDN: %s, address count =%d", __func__, name, count);
    }
}
