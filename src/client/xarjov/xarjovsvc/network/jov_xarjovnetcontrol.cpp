// Reading the adapter records. jov_nicretrieval.cpp builds them.
#include "network/jov_xarjovnetcontrol.h"

#include "base/jov_result.h"
#include "common/debug_log.h"
#include "common/text.h"
#include "server/libnetcommutil/sock_addr_storage.h"

constinit ModuleObject<CXarJovNetControl> g_lpJovNetControl;

int SockAddrToIPv4(uint32_t* ipv4, const sockaddr_storage& address)
{
    *ipv4 = 0;
    if (address.ss_family != AF_INET)
        return R_JOV_NOT_IPV4;
    CXarSockAddrStorage(address).GetIPv4Address(ipv4);
    return R_JOV_SUCCESS;
}

void CXarJovNetControl::ClearNicInfo()
{
    const std::lock_guard lock(m_lock);
    m_bNicInfoRetrieved = false;
    m_lpsNicInfo = std::vector<SXAR_JOV_NIC_INFO>();
}

void CXarJovNetControl::RetrieveIfNeeded()
{
    if (!m_bNicInfoRetrieved)
        RetrieveNicInfo();
}

std::optional<SXAR_JOV_NIC_INFO> CXarJovNetControl::CopyRecord(int index)
{
    RetrieveIfNeeded();
    const std::lock_guard lock(m_lock);
    if (index < 0 || index >= std::ssize(m_lpsNicInfo))
        return std::nullopt;
    return m_lpsNicInfo[index];
}

int jov_NoNicInfo()
{
    XAR_LOG(LOG_FATAL, "CXarJovNetControl::GetIpAddress(...) m_lpsNicInfo is NULL.");
    return R_JOV_NO_NIC_INFO;
}

int CXarJovNetControl::GetIpAddress(sockaddr_storage* address, int index)
{
    const auto record = CopyRecord(index);
    if (!record)
        return jov_NoNicInfo();
    *address = record->HostIP;
    return R_JOV_SUCCESS;
}

bool CXarJovNetControl::GetNicFriendlyName(wchar_t* name, size_t size, int index)
{
    const auto record = CopyRecord(index);
    if (record)
        CopyText(name, size, TextOf(record->FriendlyName));
    return record.has_value();
}

bool CXarJovNetControl::GetNicDescription(wchar_t* description, size_t size, int index)
{
    const auto record = CopyRecord(index);
    if (record)
        CopyText(description, size, TextOf(record->wszDescription));
    return record.has_value();
}

bool CXarJovNetControl::GetNicGatewayInfo(SXAR_JOV_NIC_GATEWAY* gateway, int index)
{
    const auto record = CopyRecord(index);
    if (!record || !gateway)
        return false;
    gateway->IFtype = record->IFtype;
    gateway->DefaultGWIP = record->DefaultGWIP;
    std::ranges::copy(record->DefaultGWMac, gateway->DefaultGWMac);
    return true;
}

bool CXarJovNetControl::GetMacAddress(SXAR_JOV_NIC_INFO* records, int* count)
{
    RetrieveIfNeeded();
    if (!count || (records && *count <= 0))
    {
        XAR_LOG(LOG_FATAL, "CXarJovNetControl::GetMacAddress(...) with invalid parameter.");
        return false;
    }

    const std::lock_guard lock(m_lock);
    const int held = GetNumberOfIp();
    if (records)
        std::copy_n(m_lpsNicInfo.begin(), std::min(*count, held), records);
    *count = held;
    return true;
}

int CXarJovNetControl::GetNumberOfIp() const
{
    const std::lock_guard lock(m_lock);
    return static_cast<int>(m_lpsNicInfo.size());
}

uint32_t CXarJovNetControl::GetSubnetMask(uint32_t address) const
{
    const std::lock_guard lock(m_lock);
    for (const SXAR_JOV_NIC_INFO& record : m_lpsNicInfo)
    {
        uint32_t own = 0;
        if (SockAddrToIPv4(&own, record.HostIP) == R_JOV_SUCCESS && own == address)
            return record.SubnetMask;
    }
    return 0;
}
