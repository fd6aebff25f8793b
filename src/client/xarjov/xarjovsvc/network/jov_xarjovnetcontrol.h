// The service's picture of the machine's adapters: one record for each address of each adapter.
#pragma once

#include "base/jov_state.h"
#include "network/jov_nicinfo.h"

#include <optional>
#include <vector>

// One address as the adapter library gives it.
struct SXAR_JOV_INTERFACE
{
    sockaddr_storage address;
    uint8_t mac[8];
    wchar_t wszFriendlyName[NIC_NAME_SIZE];
    wchar_t wszDescription[NIC_NAME_SIZE];
};

// Any thread may use it. A retrieval replaces the records in one step, so readers never wait for one.
class CXarJovNetControl : CNonCopyable
{
public:
    // Reads the adapters anew. While they have addresses but no usable one, it tries again for up to
    // CheckNicInfoPeriod. Always 0.
    int RetrieveNicInfo();

    // The next lazy read retrieves again.
    void ClearNicInfo();

    // These retrieve first when that has not been done. `size` is in characters.
    int GetIpAddress(sockaddr_storage* address, int index); // 0 or R_JOV_NO_NIC_INFO
    bool GetNicFriendlyName(wchar_t* name, size_t size, int index);
    bool GetNicDescription(wchar_t* description, size_t size, int index);
    bool GetNicGatewayInfo(SXAR_JOV_NIC_GATEWAY* gateway, int index);

    // Copies up to `count` whole records, or none without a buffer, and tells how many there are.
    bool GetMacAddress(SXAR_JOV_NIC_INFO* records, int* count);

    // These two do not retrieve.
    int GetNumberOfIp() const;
    uint32_t GetSubnetMask(uint32_t address) const; // network byte order in, host byte order out; 0: not ours

    // Keeps the records as they are while a caller walks them by index.
    [[nodiscard]] std::unique_lock<CXarJovLock> HoldRecords() const { return std::unique_lock(m_lock); }

private:
    static int EnumerateAllInterfaces(std::vector<SXAR_JOV_INTERFACE>& vectorInterfaces);
    static bool RetrieveQelAdapterInfo(std::vector<SXAR_JOV_NIC_INFO>& records);

    void RetrieveIfNeeded();
    std::optional<SXAR_JOV_NIC_INFO> CopyRecord(int index);

    mutable CXarJovLock m_lock;
    std::atomic<bool> m_bNicInfoRetrieved = false;
    std::vector<SXAR_JOV_NIC_INFO> m_lpsNicInfo;

    // Enumerations are numbered, so that the records of a later one are never replaced by those of an earlier one.
    std::atomic<uint64_t> m_enumerationsBegun = 0;
    uint64_t m_enumerationHeld = 0;
};

extern constinit ModuleObject<CXarJovNetControl> g_lpJovNetControl;

// R_JOV_NO_NIC_INFO, with its log line: there are no records to read, or no adapter control to read them.
int jov_NoNicInfo();

// 0, or R_JOV_NOT_IPV4 and an address of 0. Network byte order.
int SockAddrToIPv4(uint32_t* ipv4, const sockaddr_storage& address);
