#include "server/libnetcommutil/sock_addr_storage.h"

#include "common/mbwc.h"
#include "common/text.h"

#include <cstring>

namespace
{

constexpr in6_addr IPV6_UNSPECIFIED = {};
constexpr in6_addr IPV6_LOOPBACK = {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}};

bool AreEqual(const in6_addr& left, const in6_addr& right)
{
    return memcmp(&left, &right, sizeof left) == 0;
}

} // namespace

template <class SocketAddress>
void CXarSockAddrStorage::Store(const SocketAddress& address)
{
    sockaddr_storage& storage = *this;
    storage = {};
    memcpy(&storage, &address, sizeof address);
}

template <class SocketAddress>
SocketAddress CXarSockAddrStorage::Load() const
{
    SocketAddress address;
    memcpy(&address, static_cast<const sockaddr_storage*>(this), sizeof address);
    return address;
}

CXarSockAddrStorage::CXarSockAddrStorage(const char* text) : CXarSockAddrStorage()
{
    SetAddress(text);
}

CXarSockAddrStorage::CXarSockAddrStorage(const wchar_t* text)
    : CXarSockAddrStorage(MBWC::WCToMBString(text, nullptr, CP_THREAD_ACP).c_str())
{
}

bool CXarSockAddrStorage::operator==(const CXarSockAddrStorage& other) const
{
    if (ss_family != other.ss_family)
        return false;
    if (IsIPv6())
        return AreEqual(GetIPv6Address(), other.GetIPv6Address());
    return !IsIPv4() || IPv4Word() == other.IPv4Word();
}

bool CXarSockAddrStorage::IsLoopback() const
{
    return IsIPv6() ? AreEqual(GetIPv6Address(), IPV6_LOOPBACK) : IPv4Word() == htonl(INADDR_LOOPBACK);
}

bool CXarSockAddrStorage::IsUnspecified() const
{
    return IsIPv6() ? AreEqual(GetIPv6Address(), IPV6_UNSPECIFIED) : IPv4Word() == INADDR_ANY;
}

bool CXarSockAddrStorage::IsValid() const
{
    return (IsIPv4() || IsIPv6()) && !IsUnspecified() && !IsLoopback();
}

CXarSockAddrStorage& CXarSockAddrStorage::SetAddress(const char* text)
{
    *this = {};

    // Some resolvers take an IPv6 address in brackets, others do not; here it is never an address.
    if (!text || *text == '[' || NumericStringToSockAddr(text, this))
        return *this;

    // Perhaps "address:port". The dot keeps the first group of a malformed IPv6 text, such as "2001",
    // from being read as an IPv4 address written as one number.
    const auto pieces = SplitText(std::string_view(text).substr(0, ADDRESS_TEXT_SIZE - 1), ':');
    const std::string first(pieces.empty() ? "" : pieces.front());
    if (first.find('.') == first.npos || !NumericStringToSockAddr(first.c_str(), this) || !IsIPv4())
        *this = {};
    return *this;
}

void CXarSockAddrStorage::SetSockAddr(const sockaddr_storage* address)
{
    if (address)
        *this = *address;
}

void CXarSockAddrStorage::SetSockAddrIn6(const sockaddr_in6* address)
{
    Store(*address);
}

void CXarSockAddrStorage::SetIPv4Address(const uint32_t* address)
{
    sockaddr_in socketAddress{.sin_family = AF_INET};
    socketAddress.sin_addr.s_addr = *address;
    Store(socketAddress);
}

bool CXarSockAddrStorage::GetIPv4Address(uint32_t* address) const
{
    *address = IPv4Word();
    return true;
}

uint32_t CXarSockAddrStorage::IPv4Word() const
{
    return Load<sockaddr_in>().sin_addr.s_addr;
}

in6_addr CXarSockAddrStorage::GetIPv6Address() const
{
    return Load<sockaddr_in6>().sin6_addr;
}

std::string CXarSockAddrStorage::ToString() const
{
    char text[ADDRESS_TEXT_SIZE] = {};
    const sockaddr_storage* storage = this;
    if (IsIPv4() || IsIPv6())
        SockAddrToNumericString(reinterpret_cast<const sockaddr*>(storage), text, sizeof text);
    return text;
}
