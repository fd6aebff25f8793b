#include "network/jov_localaddresses.h"

#include "base/jov_result.h"
#include "common/debug_log.h"
#include "network/jov_xarjovnetcontrol.h"

#include <algorithm>

std::atomic<int> g_nNumOfNic = 0;

namespace
{

constexpr uint8_t IPV6_MULTICAST_BYTE = 0xFF;

// Taken before the adapter control's lock.
CXarJovLock g_addressListLock;
std::vector<JovLocalAddress> g_localAddresses;

void ReplaceList(std::vector<JovLocalAddress> list)
{
    const std::lock_guard lock(g_addressListLock);
    g_localAddresses.swap(list);
    g_nNumOfNic = static_cast<int>(g_localAddresses.size());
}

// Description and gateway come from the address's own record, whatever its place in the list.
int ReadEntry(CXarJovNetControl& control, int record, JovLocalAddress& entry)
{
    if (const int error = control.GetIpAddress(&entry.address, record))
        return error;

    wchar_t description[NIC_NAME_SIZE] = {};
    control.GetNicDescription(description, std::size(description), record);
    entry.description = description;
    control.GetNicGatewayInfo(&entry.gateway, record);
    return R_JOV_SUCCESS;
}

int ReadUsableAddresses(CXarJovNetControl& control, std::vector<JovLocalAddress>& list)
{
    const auto hold = control.HoldRecords();
    XAR_LOG(LOG_FATAL, "[jov_GetLocalIpList] Total Number of IP=%d", control.GetNumberOfIp());
    for (int record = 0; record < control.GetNumberOfIp(); ++record)
    {
        JovLocalAddress entry{.index = static_cast<int>(list.size())};
        if (const int error = ReadEntry(control, record, entry))
        {
            XAR_LOG(LOG_FATAL, "[jov_GetLocalIpList] GetIpAddress failed=%d", error);
            return error;
        }
        XAR_LOG(LOG_DEBUG, "[jov_GetLocalIpList] IP[%d]=%s", entry.index, entry.address.ToString());

        if (!jov_IsValidAddress(entry.address))
        {
            XAR_LOG(LOG_DEBUG, "[jov_GetLocalIpList][IPv6] invalid IP, erase record[%d]", entry.index);
            continue;
        }
        list.push_back(std::move(entry));
        if (std::ssize(list) == MAX_LOCAL_ADDRESSES)
        {
            XAR_LOG(LOG_FATAL, "[jov_GetLocalIpList] more than %d ip addresses, ignore", MAX_LOCAL_ADDRESSES);
            break;
        }
    }
    XAR_LOG(LOG_DEBUG, "[jov_GetLocalIpList] g_nNumOfNic=%d", list.size());
    return R_JOV_SUCCESS;
}

// Two adapters can share a link-local address, so the place that the copy remembers is tried first.
JovLocalAddress* FindOriginal(const JovLocalAddress& copy)
{
    if (copy.index >= 0 && copy.index < std::ssize(g_localAddresses) &&
        g_localAddresses[copy.index].address == copy.address)
        return &g_localAddresses[copy.index];

    const auto found = std::ranges::find(g_localAddresses, copy.address, &JovLocalAddress::address);
    return found == g_localAddresses.end() ? nullptr : &*found;
}

} // namespace

int jov_GetLocalIpList()
{
    const std::lock_guard lock(g_addressListLock);
    std::vector<JovLocalAddress> list;
    const int result = g_lpJovNetControl ? ReadUsableAddresses(*g_lpJovNetControl.Get(), list) : jov_NoNicInfo();
    ReplaceList(std::move(list));
    return result;
}

void jov_RefreshDefaultGateways()
{
    if (!g_lpJovNetControl)
        return;

    const std::lock_guard lock(g_addressListLock);
    const auto hold = g_lpJovNetControl->HoldRecords();
    for (int record = 0; record < g_lpJovNetControl->GetNumberOfIp(); ++record)
    {
        JovLocalAddress current;
        ReadEntry(*g_lpJovNetControl.Get(), record, current);
        for (JovLocalAddress& entry : g_localAddresses)
        {
            if (entry.address == current.address && entry.description == current.description)
                entry.gateway = current.gateway;
        }
    }
}

void jov_ClearLocalAddresses()
{
    ReplaceList({});
}

std::vector<JovLocalAddress> jov_CopyLocalAddresses()
{
    const std::lock_guard lock(g_addressListLock);
    return g_localAddresses;
}

void jov_StoreSelection(const JovLocalAddress& entry)
{
    const std::lock_guard lock(g_addressListLock);
    if (JovLocalAddress* original = FindOriginal(entry))
    {
        original->policyId = entry.policyId;
        original->privilege = entry.privilege;
    }
}

void jov_StoreSwitches(const JovLocalAddress& entry)
{
    const std::lock_guard lock(g_addressListLock);
    if (JovLocalAddress* original = FindOriginal(entry))
    {
        original->firewallEnabled = entry.firewallEnabled;
        original->alertEnabled = entry.alertEnabled;
    }
}

void jov_SetAlertOfAllAddresses(bool enabled)
{
    const std::lock_guard lock(g_addressListLock);
    for (JovLocalAddress& entry : g_localAddresses)
        entry.alertEnabled = enabled;
}

bool jov_IsValidAddress(const CXarSockAddrStorage& address)
{
    if (!address.IsValid())
        return false;
    if (address.IsIPv6())
        return address.GetIPv6Address().s6_addr[0] != IPV6_MULTICAST_BYTE;

    uint32_t ipv4 = 0;
    address.GetIPv4Address(&ipv4);
    return ipv4 != INADDR_BROADCAST;
}

bool jov_IsLocalAddress(const CXarSockAddrStorage& address)
{
    const std::lock_guard lock(g_addressListLock);
    return std::ranges::find(g_localAddresses, address, &JovLocalAddress::address) != g_localAddresses.end();
}
