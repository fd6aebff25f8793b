#include "companions/libvantok.h"

#include "common/locks.h"
#include "common/text.h"
#include "standins/libvantok/adapter_control.h"
#include "standins/probe/probe.h"

#include <iphlpapi.h>

#include <cstring>

struct CNCAdapterData
{
    std::vector<sockaddr_storage> addresses;
    std::string name;
    std::wstring friendlyName;
    std::wstring description;
    uint32_t interfaceType = 0;
    std::vector<uint8_t> mac;
    uint32_t ipv6Index = 0;
};

struct CNCMachineData
{
    bool onlyIPv4 = false;
    std::vector<CNCAdapterData> adapters;
};

namespace
{

CCriticalSectionLocker g_lock;
std::optional<std::vector<CNCAdapterData>> g_givenAdapters;

template <class Storage>
auto* AddressBytesOf(Storage& address)
{
    using Byte = std::conditional_t<std::is_const_v<Storage>, const char, char>;
    const size_t offset =
        address.ss_family == AF_INET ? offsetof(sockaddr_in, sin_addr) : offsetof(sockaddr_in6, sin6_addr);
    return reinterpret_cast<Byte*>(&address) + offset;
}

sockaddr_storage Parse(const std::string& text)
{
    sockaddr_storage address{};
    address.ss_family = text.find(':') == text.npos ? AF_INET : AF_INET6;
    return inet_pton(address.ss_family, text.c_str(), AddressBytesOf(address)) == 1 ? address : sockaddr_storage{};
}

CNCAdapterData Convert(const standin::Adapter& given)
{
    CNCAdapterData adapter{.name = given.name,
                           .friendlyName = {given.name.begin(), given.name.end()},
                           .description = given.description,
                           .interfaceType = given.interfaceType,
                           .mac = given.mac,
                           .ipv6Index = given.ipv6Index};
    std::ranges::transform(given.addresses, std::back_inserter(adapter.addresses), Parse);
    return adapter;
}

CNCAdapterData Convert(const IP_ADAPTER_ADDRESSES& real)
{
    CNCAdapterData adapter{.name = standin::Narrow(real.FriendlyName),
                           .friendlyName = real.FriendlyName,
                           .description = real.Description,
                           .interfaceType = real.IfType,
                           .mac = {real.PhysicalAddress, real.PhysicalAddress + real.PhysicalAddressLength},
                           .ipv6Index = real.Ipv6IfIndex};
    for (const auto* unicast = real.FirstUnicastAddress; unicast; unicast = unicast->Next)
        memcpy(&adapter.addresses.emplace_back(), unicast->Address.lpSockaddr, unicast->Address.iSockaddrLength);
    return adapter;
}

std::vector<CNCAdapterData> ReadMachineAdapters()
{
    constexpr ULONG FLAGS = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;

    std::vector<IP_ADAPTER_ADDRESSES> buffer;
    ULONG size = 16 * 1024;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    while (result == ERROR_BUFFER_OVERFLOW)
    {
        buffer.resize(size / sizeof(IP_ADAPTER_ADDRESSES) + 1);
        result = GetAdaptersAddresses(AF_UNSPEC, FLAGS, nullptr, buffer.data(), &size);
    }

    std::vector<CNCAdapterData> adapters;
    for (const auto* real = result == NO_ERROR ? buffer.data() : nullptr; real; real = real->Next)
        adapters.push_back(Convert(*real));
    return adapters;
}

std::vector<CNCAdapterData> ReadAdapters()
{
    const std::lock_guard lock(g_lock);
    return g_givenAdapters ? *g_givenAdapters : ReadMachineAdapters();
}

} // namespace

void standin::SetAdapters(const std::vector<Adapter>& adapters)
{
    const std::lock_guard lock(g_lock);
    g_givenAdapters.emplace();
    for (const Adapter& adapter : adapters)
        g_givenAdapters->push_back(Convert(adapter));
}

void standin::UseMachineAdapters()
{
    const std::lock_guard lock(g_lock);
    g_givenAdapters.reset();
}

CNCXarSockAddrStorage::CNCXarSockAddrStorage() : m_address{} {}

CNCXarSockAddrStorage::CNCXarSockAddrStorage(const CNCXarSockAddrStorage&) = default;
CNCXarSockAddrStorage::~CNCXarSockAddrStorage() = default;

bool CNCXarSockAddrStorage::IsValid() const
{
    return m_address.ss_family == AF_INET || m_address.ss_family == AF_INET6;
}

CNCXarSockAddrStorage::operator sockaddr_storage*()
{
    return &m_address;
}

bool CNCXarSockAddrStorage::toStringA(char* text, int size) const
{
    CopyText(text, size, "");
    return IsValid() && inet_ntop(m_address.ss_family, AddressBytesOf(m_address), text, size);
}

CNCNetAddress::CNCNetAddress() : m_address{} {}

CNCNetAddress::~CNCNetAddress() = default;

void CNCNetAddress::GetXarSockAddrStorage(CNCXarSockAddrStorage& storage) const
{
    *static_cast<sockaddr_storage*>(storage) = m_address;
}

CNCNetAdapter::CNCNetAdapter() : m_data(new CNCAdapterData) {}

CNCNetAdapter::~CNCNetAdapter()
{
    delete m_data;
}

unsigned CNCNetAdapter::GetAddressesCount() const
{
    return m_data->addresses.size();
}

bool CNCNetAdapter::GetAddresses(unsigned index, CNCNetAddress& address) const
{
    if (index >= GetAddressesCount())
        return false;
    address.m_address = m_data->addresses[index];
    return true;
}

bool CNCNetAdapter::GetAdapterMAC(uint8_t* mac, int* length) const
{
    *length = std::min(*length, static_cast<int>(m_data->mac.size()));
    std::copy_n(m_data->mac.begin(), *length, mac);
    return *length > 0;
}

const char* CNCNetAdapter::GetAdapterName() const
{
    return m_data->name.c_str();
}

const wchar_t* CNCNetAdapter::GetAdapterFriendlyName() const
{
    return m_data->friendlyName.c_str();
}

const wchar_t* CNCNetAdapter::GetAdapterDescription() const
{
    return m_data->description.c_str();
}

uint32_t CNCNetAdapter::GetInterfaceType() const
{
    return m_data->interfaceType;
}

uint32_t CNCNetAdapter::GetIPv6InterfaceIndex() const
{
    return m_data->ipv6Index;
}

CNCNetLocalMachine::CNCNetLocalMachine() : m_data(new CNCMachineData) {}

CNCNetLocalMachine::CNCNetLocalMachine(CNCQueryMethod method) : CNCNetLocalMachine()
{
    SetQueryMethod(method);
}

CNCNetLocalMachine::CNCNetLocalMachine(const CNCNetLocalMachine& other) : m_data(new CNCMachineData(*other.m_data)) {}

CNCNetLocalMachine& CNCNetLocalMachine::operator=(const CNCNetLocalMachine& other)
{
    *m_data = *other.m_data;
    return *this;
}

CNCNetLocalMachine::~CNCNetLocalMachine()
{
    delete m_data;
}

// One way to ask the system serves for every method.
void CNCNetLocalMachine::SetQueryMethod(CNCQueryMethod method)
{
    standin::Enter(__func__, static_cast<int>(method));
}

void CNCNetLocalMachine::UseIPv4OnVistaOrLater(bool use)
{
    standin::Enter(__func__, use);
    m_data->onlyIPv4 = use;
}

int CNCNetLocalMachine::LoadAdapters()
{
    m_data->adapters.clear();
    STANDIN_CALL();

    m_data->adapters = ReadAdapters();
    for (CNCAdapterData& adapter : m_data->adapters)
        std::erase_if(adapter.addresses,
                      [&](auto& address) { return m_data->onlyIPv4 && address.ss_family != AF_INET; });
    return 0;
}

unsigned CNCNetLocalMachine::GetAdapterCount() const
{
    return m_data->adapters.size();
}

bool CNCNetLocalMachine::GetNetAdapter(unsigned index, CNCNetAdapter& adapter) const
{
    if (index >= GetAdapterCount())
        return false;
    *adapter.m_data = m_data->adapters[index];
    return true;
}
