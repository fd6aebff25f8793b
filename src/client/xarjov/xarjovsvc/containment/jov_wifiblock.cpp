#include "containment/jov_wifiblock.h"

#include "base/jov_settings.h"
#include "common/child_process.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "common/text.h"
#include "companions/libvantok.h"
#include "network/jov_nicinfo.h"

#include <ipifcons.h>

#include <algorithm>
#include <vector>

namespace
{

constexpr char FUNCTION[] = "BlockSSIDandWired";

constexpr DWORD COMMAND_TIMEOUT_MS = 121 * 1000;
constexpr size_t MAX_SSID_LENGTH = 32;
constexpr int ADDRESS_TEXT_SIZE = 65;

// Far beyond any real list. A count that is garbage must not hold up every application.
constexpr DWORD MAX_SSIDS = 4096;

constexpr char SAVED_COUNT[] = "SavedSSIDCount";

// Our deny-all filter is in place. Under the apply mutex.
bool g_bDenyAllAdded = false;

// One for each address of each adapter.
struct Interface
{
    std::string address;
    std::string adapterName;
    uint32_t type;
    uint32_t ipv6Index;
    uint8_t mac[MAC_SIZE];
};

// False when the command could not be started or did not end in time; it is then left running.
bool LaunchProgAndWait(const std::wstring& commandLine)
{
    XAR_LOGW(LOG_DEBUG, L"==> LaunchProgAndWait(%s)", commandLine);
    STARTUPINFOW startup;
    GetStartupInfoW(&startup);
    ChildProcess child;
    if (!child.Start(commandLine, CREATE_SUSPENDED, startup))
    {
        XAR_LOG(LOG_DEBUG, "[LaunchProgAndWait] Create process fail");
        return false;
    }
    child.Resume();
    if (child.Wait(COMMAND_TIMEOUT_MS) != WAIT_OBJECT_0)
    {
        XAR_LOG(LOG_DEBUG, "[LaunchProgAndWait] Expire");
        return false;
    }
    XAR_LOG(LOG_DEBUG, "<== LaunchProgAndWait()");
    return true;
}

// netsh reads quotes in its own way, so a name that holds one cannot be passed safely and is skipped.
void RunWithName(const wchar_t* before, const std::string& name, const wchar_t* after)
{
    const std::wstring wide = MBWC::MBToWCString(name.c_str());
    if (wide.empty() || wide.find(L'"') != std::wstring::npos)
        XAR_LOG(LOG_E, "%s - skip the unusable name [%s]", FUNCTION, name);
    else
        LaunchProgAndWait(before + QuoteArgument(wide) + after);
}

DWORD ReadSsidCount(const char* name)
{
    DWORD count = 0;
    ReadRegDword(WHITE_SSID_SUBKEY, name, count);
    return std::min(count, MAX_SSIDS);
}

std::string ReadSsid(const std::string& name)
{
    std::string ssid;
    jov_ReadClientRegValue(WHITE_SSID_SUBKEY, name.c_str(), ssid, MAX_SSID_LENGTH);
    return ssid;
}

void RemoveOwnFilters()
{
    if (std::exchange(g_bDenyAllAdded, false))
        LaunchProgAndWait(L"netsh wlan delete filter permission=denyall networktype=infrastructure");

    const DWORD count = ReadSsidCount(SAVED_COUNT);
    for (DWORD i = 0; i < count; ++i)
    {
        if (const std::string ssid = ReadSsid(FormatText("SavedSSID_%d", i)); !ssid.empty())
            RunWithName(L"netsh wlan delete filter permission=allow ssid=", ssid, L" networktype=infrastructure");
    }
    if (count != 0)
        jovSetRegistryKeyValue(WHITE_SSID_SUBKEY, SAVED_COUNT, 0);
}

// Gives the length of the list. What was allowed is saved, for the next call to take away.
DWORD AllowListedSsids()
{
    const DWORD count = ReadSsidCount("WhiteListSSIDCount");
    jovSetRegistryKeyValue(WHITE_SSID_SUBKEY, SAVED_COUNT, count);
    for (DWORD i = 0; i < count; ++i)
    {
        const std::string ssid = ReadSsid(FormatText("WhiteListSSID_%d", i));
        if (ssid.empty())
            continue;
        RunWithName(L"netsh wlan add filter permission=allow ssid=", ssid, L" networktype=infrastructure");
        jovSetRegistryKeyValue2(WHITE_SSID_SUBKEY, FormatText("SavedSSID_%d", i).c_str(), ssid);
    }
    return count;
}

void DenyAllOtherSsids()
{
    LaunchProgAndWait(L"netsh wlan add filter permission=denyall networktype=infrastructure");
    g_bDenyAllAdded = true;
}

void AppendInterfaces(const CNCNetAdapter& adapter, std::vector<Interface>& interfaces)
{
    for (unsigned i = 0; i < adapter.GetAddressesCount(); ++i)
    {
        CNCNetAddress address;
        CNCXarSockAddrStorage storage;
        char text[ADDRESS_TEXT_SIZE] = {};
        if (!adapter.GetAddresses(i, address))
            continue;
        address.GetXarSockAddrStorage(storage);
        storage.toStringA(text, sizeof text);
        if (TextOf(text).starts_with("127.") || TextOf(text).starts_with("::1"))
            continue;

        const char* const name = adapter.GetAdapterName();
        Interface& added = interfaces.emplace_back(Interface{
            std::string(TextOf(text)), name ? name : "", adapter.GetInterfaceType(), adapter.GetIPv6InterfaceIndex()});
        int macLength = sizeof added.mac;
        adapter.GetAdapterMAC(added.mac, &macLength);
    }
}

std::vector<Interface> ListInterfaces()
{
    std::vector<Interface> interfaces;
    CNCNetLocalMachine machine(CNC_QUERY_BASIC);
    machine.LoadAdapters();
    for (unsigned i = 0; i < machine.GetAdapterCount(); ++i)
    {
        CNCNetAdapter adapter;
        if (machine.GetNetAdapter(i, adapter))
            AppendInterfaces(adapter, interfaces);
    }
    return interfaces;
}

void SwitchWiredInterface(const Interface& nic, bool disable)
{
    XAR_LOG(LOG_D, "%s - [BlockSSIDandWired] Adapter address: \t%s", FUNCTION, nic.address);
    XAR_LOG(LOG_D, "%s - [BlockSSIDandWired] Adapter Interface type: \t%d", FUNCTION, nic.type);
    XAR_LOG(LOG_D, "%s - [BlockSSIDandWired] Adapter MAC: \t%02X-%02X-%02X-%02X-%02X-%02X", FUNCTION, nic.mac[0],
            nic.mac[1], nic.mac[2], nic.mac[3], nic.mac[4], nic.mac[5]);
    XAR_LOG(LOG_D, "%s - [BlockSSIDandWired] Adapter IPv6 interface index: \t%d", FUNCTION, nic.ipv6Index);
    if (nic.type != IF_TYPE_IEEE80211)
        RunWithName(L"netsh interface set interface name=", nic.adapterName,
                    disable ? L" admin=disabled" : L" admin=enable");
}

} // namespace

void BlockSSIDandWired(DWORD whiteList, DWORD blockWired)
{
    RemoveOwnFilters();
    const bool useWhiteList = whiteList == 1;
    const bool preferWireless = blockWired == 1;
    if (!useWhiteList && !preferWireless)
        return;

    const std::vector<Interface> interfaces = ListInterfaces();
    const auto has = [&](uint32_t type) { return std::ranges::count(interfaces, type, &Interface::type) != 0; };
    const bool hasWired = has(IF_TYPE_ETHERNET_CSMACD);

    // The machine is to be on one kind of network at a time: a cable that stays in use rules Wi-Fi out.
    if (hasWired && !preferWireless)
        DenyAllOtherSsids();
    else if (useWhiteList && (AllowListedSsids() != 0 || hasWired))
        DenyAllOtherSsids();

    for (const Interface& nic : interfaces)
        SwitchWiredInterface(nic, preferWireless && has(IF_TYPE_IEEE80211));
}
