// A host, given by name or address text, and the addresses that it resolves to.
#pragma once

#include "server/libnetcommutil/sock_addr_storage.h"

#include <string>
#include <vector>

class CNetAddress : public CXarSockAddrStorage
{
public:
    using CXarSockAddrStorage::CXarSockAddrStorage;
};

class CNetAdapter
{
public:
    explicit CNetAdapter(std::vector<CNetAddress> addresses = {}) : m_addresses(std::move(addresses)) {}
    const std::vector<CNetAddress>& GetAddresses() const { return m_addresses; }

private:
    std::vector<CNetAddress> m_addresses;
};

class CXarHost
{
public:
    // Takes a bracketed IPv6 literal out of its brackets. Does not resolve yet.
    explicit CXarHost(std::string text);
    virtual ~CXarHost() = default;

    // Replaces the addresses; a host that does not resolve has none. Always 0.
    virtual int Resolve();
    void Refresh();

    int GetAddressCount() const;
    bool GetAddress(unsigned index, CNetAddress* address) const;

private:
    std::string m_text;
    std::vector<CNetAdapter> m_adapters;
};
