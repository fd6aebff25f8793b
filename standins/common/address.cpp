/*
 * Parses, masks, compares and prints IP addresses of both families, and tests them against ranges.
 * AddressRange::Parse brings each textual form down to one of three shapes, using Address::Parse
 * for its ends, and Contains decides by that shape. The bytes stay in network order, so comparing
 * them from the left compares the addresses as numbers.
 */
#include "standins/common/address.h"

#include "common/win32.h"
#include "standins/common/number.h"

#include <algorithm>
#include <cstring>

namespace standin
{

std::optional<Address> Address::Parse(std::string_view text)
{
    Address address{.ipv6 = text.find(':') != text.npos};
    if (inet_pton(address.ipv6 ? AF_INET6 : AF_INET, std::string(text).c_str(), address.bytes.data()) != 1)
        return std::nullopt;
    return address;
}

Address Address::FromIpv4(uint32_t hostOrder)
{
    Address address;
    const uint32_t networkOrder = htonl(hostOrder);
    memcpy(address.bytes.data(), &networkOrder, sizeof networkOrder);
    return address;
}

Address Address::Mask(bool ipv6, unsigned prefixLength)
{
    Address mask{.ipv6 = ipv6};
    for (unsigned bit = 0; bit < std::min(prefixLength, ipv6 ? 128u : 32u); ++bit)
        mask.bytes[bit / 8] |= 0x80 >> bit % 8;
    return mask;
}

uint32_t Address::Ipv4() const
{
    uint32_t networkOrder;
    memcpy(&networkOrder, bytes.data(), sizeof networkOrder);
    return ntohl(networkOrder);
}

Address Address::Masked(const Address& mask) const
{
    // The copy keeps the family, so a masked IPv4 address never equals a masked IPv6 one.
    Address masked = *this;
    std::ranges::transform(bytes, mask.bytes, masked.bytes.begin(), std::bit_and());
    return masked;
}

std::string Address::Text() const
{
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text);
    return text;
}

std::optional<AddressRange> AddressRange::Parse(std::string_view text)
{
    const size_t separator = text.find_first_of("-/");
    const auto first = Address::Parse(text.substr(0, separator));
    if (!first)
        return std::nullopt;
    if (separator == text.npos)
        return AddressRange{SINGLE, *first};

    const std::string_view rest = text.substr(separator + 1);
    const auto length = ParseNumber<unsigned>(rest);
    if (text[separator] == '/' && length)
    {
        if (*length > (first->ipv6 ? 128 : 32))
            return std::nullopt;
        return AddressRange{MASKED, *first, Address::Mask(first->ipv6, *length), *length};
    }

    const auto second = Address::Parse(rest);
    if (!second || second->ipv6 != first->ipv6)
        return std::nullopt;
    if (text[separator] == '-')
        return *first <= *second ? std::optional(AddressRange{FROM_TO, *first, *second}) : std::nullopt;
    return first->ipv6 ? std::nullopt : std::optional(AddressRange{MASKED, *first, *second});
}

bool AddressRange::Contains(const Address& address) const
{
    // Both ends are inclusive. When they share a family, an address of the other one lies outside,
    // because the family is compared before the bytes.
    if (form == FROM_TO)
        return first <= address && address <= second;
    return form == MASKED ? address.Masked(second) == first.Masked(second) : address == first;
}

} // namespace standin
