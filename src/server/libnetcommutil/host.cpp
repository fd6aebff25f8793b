#include "server/libnetcommutil/host.h"

#include <cstring>

CXarHost::CXarHost(std::string text) : m_text(std::move(text))
{
    const size_t open = m_text.find('[');
    const size_t close = m_text.find(']');
    if (open < close && close != m_text.npos && m_text.find(':') != m_text.npos)
        m_text = m_text.substr(open + 1, close - open - 1);
}

int CXarHost::Resolve()
{
    m_adapters.clear();

    // Winsock reads an empty name as "this machine".
    UniqueAddrInfo results;
    if (m_text.empty() || __GetAddrInfoCore(m_text.c_str(), AF_UNSPEC, 0, results) != 0)
        return 0;

    std::vector<CNetAddress> addresses;
    for (const addrinfo* result = results.Get(); result; result = result->ai_next)
    {
        sockaddr_storage address{};
        memcpy(&address, result->ai_addr, std::min(result->ai_addrlen, sizeof address));
        addresses.emplace_back(address);
    }
    m_adapters.emplace_back(std::move(addresses));
    return 0;
}

void CXarHost::Refresh()
{
    m_adapters.clear();
    Resolve();
}

int CXarHost::GetAddressCount() const
{
    return m_adapters.empty() ? 0 : static_cast<int>(m_adapters.front().GetAddresses().size());
}

bool CXarHost::GetAddress(unsigned index, CNetAddress* address) const
{
    if (!address || index >= static_cast<unsigned>(GetAddressCount()))
        return false;
    *address = m_adapters.front().GetAddresses()[index];
    return true;
}
