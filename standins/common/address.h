// IP addresses as the stand-ins compare and print them. They share no code with the module's own.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin
{

struct Address
{
    bool ipv6 = false;
    std::array<uint8_t, 16> bytes = {}; // network byte order

    static std::optional<Address> Parse(std::string_view text);
    static Address FromIpv4(uint32_t hostOrder);
    static Address Mask(bool ipv6, unsigned prefixLength);

    uint32_t Ipv4() const; // host byte order
    Address Masked(const Address& mask) const;
    std::string Text() const;

    auto operator<=>(const Address&) const = default;
};

// An address, "first-last", "address/length" or, for IPv4, "address/mask".
struct AddressRange
{
    enum Form
    {
        SINGLE,
        FROM_TO,
        MASKED,
    };

    Form form;
    Address first;
    Address second; // the last address or the mask
    unsigned prefixLength = 0;

    static std::optional<AddressRange> Parse(std::string_view text);

    bool Contains(const Address& address) const;
};

} // namespace standin
