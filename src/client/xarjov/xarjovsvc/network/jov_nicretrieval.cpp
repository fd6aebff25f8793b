// Builds the adapter records from what the adapter library and the firewall engine know.
#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "common/text.h"
#include "companions/libvantok.h"
#include "network/jov_engineadapters.h"
#include "network/jov_localaddresses.h"
#include "network/jov_xarjovnetcontrol.h"

namespace
{

constexpr DWORD DEFAULT_RETRY_PERIOD_MS = 120'000;
constexpr DWORD MIN_RETRY_PERIOD_MS = 10'000;
constexpr DWORD MAX_RETRY_PERIOD_MS = 600'000;
constexpr DWORD RETRY_INTERVAL_MS = 5000;

constexpr int MAX_LOADS = 3;
constexpr DWORD LOAD_INTERVAL_MS = 3000;

// Until the engine tells the real one.
constexpr uint32_t HOST_ONLY_MASK = 0xFFFFFFFF;

DWORD ReadRetryPeriod()
{
    DWORD period = 0;
    RegistryKey key;
    key.Open(HKEY_LOCAL_MACHINE, REG_JOV_KEY, KEY_READ | KEY_WRITE);
    const LSTATUS status = key.ReadDword("CheckNicInfoPeriod", period);
    if (period < MIN_RETRY_PERIOD_MS || period > MAX_RETRY_PERIOD_MS)
        period = DEFAULT_RETRY_PERIOD_MS;
    XAR_LOG(LOG_DEBUG, "CXarJovNetControl::RetrieveNicInfo() CheckNicInfoPeriod read result = %d, nRetryMaxPeriod = %d",
            status, period);
    return period;
}

void ChooseQueryMethod(CNCNetLocalMachine& machine, const char* function)
{
    if (!IsIPv6Available())
    {
        machine.SetQueryMethod(CNC_QUERY_BASIC);
        XAR_LOG(LOG_I, "%s - IPV6 protocol is not available ", function);
    }

    DWORD forceIPv4 = 0;
    ReadRegDword(MISC_SUBKEY, "ForceEnumerateIPV4", forceIPv4);
    if (forceIPv4)
    {
        machine.SetQueryMethod(CNC_QUERY_IPV4);
        machine.UseIPv4OnVistaOrLater(true);
    }
}

// Adapters can be late at boot, so a running service gives them a little time. Returns their number.
unsigned LoadAdapters(CNCNetLocalMachine& machine)
{
    unsigned count = 0;
    for (int load = 0; load < MAX_LOADS; ++load)
    {
        const int result = machine.LoadAdapters();
        count = machine.GetAdapterCount();
        XAR_LOG(LOG_DEBUG, "%s - result = %d, adapter count = %u", __func__, result, count);
        if (count != 0 || !g_hExitEvent || !jov_PauseUnlessStopping(LOAD_INTERVAL_MS))
            break;
    }
    return count;
}

SXAR_JOV_INTERFACE MakeInterface(const CNCNetAdapter& adapter, CNCXarSockAddrStorage& storage)
{
    SXAR_JOV_INTERFACE entry{.address = *static_cast<sockaddr_storage*>(storage)};
    int macLength = sizeof entry.mac;
    adapter.GetAdapterMAC(entry.mac, &macLength);

    char text[ADDRESS_TEXT_SIZE] = {};
    storage.toStringA(text, sizeof text);
    if (const wchar_t* name = adapter.GetAdapterFriendlyName())
        CopyText(entry.wszFriendlyName, name);
    if (const wchar_t* description = adapter.GetAdapterDescription())
        CopyText(entry.wszDescription, description);
    XAR_LOG(LOG_DEBUG, "CXarJovNetControl::EnumerateAllInterfaces() address = %s, adapter = %S", text,
            entry.wszFriendlyName);
    return entry;
}

SXAR_JOV_NIC_INFO MakeRecord(const SXAR_JOV_INTERFACE& entry)
{
    SXAR_JOV_NIC_INFO record{.HostIP = entry.address, .SubnetMask = HOST_ONLY_MASK};
    std::copy_n(entry.mac, MAC_SIZE, record.HostMac);
    CopyText(record.FriendlyName, entry.wszFriendlyName);
    CopyText(record.wszDescription, entry.wszDescription);
    return record;
}

bool ReadEngineAdapters(std::vector<YxJovAdapterInfo>& adapters)
{
    uint32_t count = 0;
    if (jov_GetEngineAdapterInfo(nullptr, &count) != 0)
    {
        XAR_LOG(LOG_E, "Could not get the size of AdapterInfo");
        return false;
    }

    try
    {
        adapters.resize(count);
    }
    catch (const std::exception&)
    {
        XAR_LOG(LOG_E, "%s - Failed to new YxJovAdapterInfo.", "CXarJovNetControl::RetrieveQelAdapterInfo");
        return false;
    }

    if (const int error = jov_GetEngineAdapterInfo(adapters.data(), &count))
    {
        XAR_LOG(LOG_E, "Could not get AdapterInfo, dwRet=0x%x", error);
        return false;
    }
    adapters.resize(std::min<size_t>(count, adapters.size()));
    return true;
}

std::string MacText(const uint8_t (&mac)[MAC_SIZE])
{
    return FormatText("%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

void LogRecords(const std::vector<SXAR_JOV_NIC_INFO>& records)
{
    XAR_LOG(LOG_I, "Number of Nics = %d", records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        const SXAR_JOV_NIC_INFO& record = records[i];
        const uint32_t gateway = record.DefaultGWIP;
        XAR_LOG(LOG_I,
                "Nic[%d] IFtype=%u, HostIP=%s, HostMac=%s, DefaultGWIP=%u.%u.%u.%u (%u), DefaultGWMac=%s, "
                "FriendlyName=%S, Description=%S",
                i, record.IFtype, CXarSockAddrStorage(record.HostIP).ToString(), MacText(record.HostMac), gateway >> 24,
                (gateway >> 16) & 0xFF, (gateway >> 8) & 0xFF, gateway & 0xFF, gateway, MacText(record.DefaultGWMac),
                record.FriendlyName, record.wszDescription);
    }
}

} // namespace

int CXarJovNetControl::EnumerateAllInterfaces(std::vector<SXAR_JOV_INTERFACE>& vectorInterfaces)
{
    CNCNetLocalMachine machine;
    ChooseQueryMethod(machine, __func__);
    const unsigned adapterCount = LoadAdapters(machine);

    CNCNetAdapter adapter;
    CNCNetAddress address;
    CNCXarSockAddrStorage storage;
    for (unsigned adapterIndex = 0; adapterIndex < adapterCount; ++adapterIndex)
    {
        machine.GetNetAdapter(adapterIndex, adapter);
        for (unsigned addressIndex = 0; addressIndex < adapter.GetAddressesCount(); ++addressIndex)
        {
            adapter.GetAddresses(addressIndex, address);
            address.GetXarSockAddrStorage(storage);
            if (storage.IsValid())
                vectorInterfaces.push_back(MakeInterface(adapter, storage));
        }
    }
    return R_JOV_SUCCESS;
}

bool CXarJovNetControl::RetrieveQelAdapterInfo(std::vector<SXAR_JOV_NIC_INFO>& records)
{
    std::vector<YxJovAdapterInfo> adapters;
    if (!ReadEngineAdapters(adapters))
        return false;

    for (SXAR_JOV_NIC_INFO& record : records)
    {
        const auto known = std::ranges::find_if(
            adapters, [&](const auto& adapter) { return std::ranges::equal(adapter.HostMac, record.HostMac); });
        if (known == adapters.end())
            continue;
        record.IFtype = known->IFtype;
        record.SubnetMask = ntohl(known->SubnetMask);
        record.DefaultGWIP = known->DefaultGWIP;
        std::ranges::copy(known->DefaultGWMac, record.DefaultGWMac);
    }
    return true;
}

int CXarJovNetControl::RetrieveNicInfo()
{
    const DWORD nRetryMaxPeriod = ReadRetryPeriod();
    std::vector<SXAR_JOV_INTERFACE> vectorInterfaces;
    uint64_t enumeration = 0;
    for (DWORD nCurrentTimer = 0; nCurrentTimer < nRetryMaxPeriod; nCurrentTimer += RETRY_INTERVAL_MS)
    {
        vectorInterfaces.clear();
        enumeration = ++m_enumerationsBegun;
        EnumerateAllInterfaces(vectorInterfaces);
        if (vectorInterfaces.empty())
        {
            XAR_LOG(LOG_I, "No ip. Don't need to retry.");
            break;
        }
        const bool bNeedRetry =
            std::ranges::none_of(vectorInterfaces, jov_IsValidAddress, &SXAR_JOV_INTERFACE::address);
        if (!bNeedRetry || !jov_PauseUnlessStopping(RETRY_INTERVAL_MS))
            break;
    }

    std::vector<SXAR_JOV_NIC_INFO> records(vectorInterfaces.size());
    std::ranges::transform(vectorInterfaces, records.begin(), MakeRecord);
    if (RetrieveQelAdapterInfo(records))
        LogRecords(records);
    else
        XAR_LOG(LOG_E, "Could not get AdapterInfo");

    // Of two retrievals that overlap, the one that saw the adapters last counts.
    const std::lock_guard lock(m_lock);
    if (enumeration > m_enumerationHeld)
    {
        m_lpsNicInfo.swap(records);
        m_enumerationHeld = enumeration;
        m_bNicInfoRetrieved = true;
    }
    return R_JOV_SUCCESS;
}
