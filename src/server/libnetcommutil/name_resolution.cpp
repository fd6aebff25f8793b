#include "server/libnetcommutil/name_resolution.h"

#include "common/debug_log.h"
#include "common/seam.h"
#include "common/text.h"

#include <cstring>

namespace
{

// Repeats a call that found Winsock not started, with Winsock started around it.
template <class Call>
int CallWithWinsock(const char* name, Call call)
{
    int result = call();
    if (result == WSANOTINITIALISED)
    {
        const WinsockScope winsock;
        result = call();
        XAR_LOG(LOG_D, "%s - fix WSANOTINITIALISED", name);
    }
    WSASetLastError(result);
    return result;
}

bool ResolveFirst(const char* text, int flags, sockaddr_storage* address)
{
    // Winsock reads an empty name as "this machine".
    UniqueAddrInfo results;
    if (!text || !*text || !address || __GetAddrInfoCore(text, AF_UNSPEC, flags, results) != 0 || !results)
        return false;
    *address = {};
    memcpy(address, results.Get()->ai_addr, std::min(results.Get()->ai_addrlen, sizeof *address));
    return true;
}

} // namespace

WinsockScope::WinsockScope()
{
    WSADATA data;
    m_error = WSAStartup(MAKEWORD(2, 2), &data);
}

WinsockScope::~WinsockScope()
{
    if (m_error == 0)
        WSACleanup();
}

int __GetAddrInfoCore(const char* host, int family, int flags, UniqueAddrInfo& results)
{
    const addrinfo hints{.ai_flags = flags, .ai_family = family};
    const int result =
        CallWithWinsock(__func__, [&] { return g_seam.getaddrinfo(host, nullptr, &hints, results.Put()); });
    XAR_LOG(LOG_D, "%s - dwResult = %d", __func__, result);
    return result;
}

bool StringToSockAddr(const char* text, sockaddr_storage* address)
{
    return ResolveFirst(text, 0, address);
}

bool NumericStringToSockAddr(const char* text, sockaddr_storage* address)
{
    return ResolveFirst(text, AI_NUMERICHOST, address);
}

bool SockAddrToNumericString(const sockaddr* address, char* text, DWORD size)
{
    if (!address || !text || size == 0)
        return false;

    char host[ADDRESS_TEXT_SIZE] = {};
    const socklen_t length = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    const auto format = [&] { return getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST); };
    if (CallWithWinsock(__func__, format) != 0)
        return false;

    const std::string_view numeric = TextOf(host);
    CopyText(text, size, numeric.substr(0, numeric.rfind('%')));
    return true;
}

bool IsIPv6Available()
{
    const WinsockScope winsock;
    const SOCKET probe = socket(AF_INET6, SOCK_STREAM, 0);
    return probe != INVALID_SOCKET && closesocket(probe) == 0;
}
