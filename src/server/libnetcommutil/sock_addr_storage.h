// One IPv4 or IPv6 address. Ports, flow information and scope are carried but never compared.
#pragma once

#include "server/libnetcommutil/name_resolution.h"

#include <cstdint>
#include <string>

class CXarSockAddrStorage : public sockaddr_storage
{
public:
    CXarSockAddrStorage() : sockaddr_storage{} {}
    CXarSockAddrStorage(const sockaddr_storage& address) : sockaddr_storage(address) {}

    // Numeric text, or an IPv4 address with ":port". Anything else gives the empty address (family 0).
    explicit CXarSockAddrStorage(const char* text);
    explicit CXarSockAddrStorage(const wchar_t* text);

    CXarSockAddrStorage(const CXarSockAddrStorage&) = default;
    CXarSockAddrStorage& operator=(const CXarSockAddrStorage&) = default;
    virtual ~CXarSockAddrStorage() = default;

    bool operator==(const CXarSockAddrStorage& other) const;

    uint16_t GetFamily() const { return ss_family; }
    bool IsIPv4() const { return ss_family == AF_INET; }
    bool IsIPv6() const { return ss_family == AF_INET6; }
    bool IsLoopback() const;
    bool IsUnspecified() const;

    // An IPv4 or IPv6 address that is neither loopback nor unspecified.
    bool IsValid() const;

    CXarSockAddrStorage& SetAddress(const char* text);
    void SetSockAddr(const sockaddr_storage* address);
    void SetSockAddrIn6(const sockaddr_in6* address);

    // Both in network byte order.
    void SetIPv4Address(const uint32_t* address);
    bool GetIPv4Address(uint32_t* address) const;

    in6_addr GetIPv6Address() const;

    // Numeric text; empty for the empty address.
    void ToString(std::string& text) const { text = ToString(); }
    std::string ToString() const;

private:
    uint32_t IPv4Word() const;

    template <class SocketAddress>
    void Store(const SocketAddress& address);
    template <class SocketAddress>
    SocketAddress Load() const;
};
