// Text to socket address and back. Works whether or not the process has started Winsock.
#pragma once

#include "common/locks.h"

// The longest address text, with its terminator.
inline constexpr size_t ADDRESS_TEXT_SIZE = 65;

using UniqueAddrInfo = UniqueResource<addrinfo*, freeaddrinfo>;

// Keeps Winsock 2.2 started for a scope.
class WinsockScope : CNonCopyable
{
public:
    WinsockScope();
    ~WinsockScope() override;

    // 0 when Winsock was started.
    int GetError() const { return m_error; }

private:
    int m_error;
};

// 0 or the Winsock error.
int __GetAddrInfoCore(const char* host, int family, int flags, UniqueAddrInfo& results);

// The first address of a name or a numeric text.
bool StringToSockAddr(const char* text, sockaddr_storage* address);
bool NumericStringToSockAddr(const char* text, sockaddr_storage* address);

// Without the scope of an IPv6 address.
bool SockAddrToNumericString(const sockaddr* address, char* text, DWORD size);

bool IsIPv6Available();
