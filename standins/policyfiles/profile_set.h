// The profile set of the XarJovCommon.dll stand-in. The first profile whose conditions all hold gives a local
// address its policy. Only Policy is required.
//
//   [Profile]
//   Name=Head office
//   Policy=1
//   Privilege=on             off when left out
//   Address=192.0.2.0/24     the local address: an address, first-last, address/length or address/mask
//   User=alice               also Domain, Client and Adapter (the description); case is ignored
//   Gateway=192.0.2.1
//   Platform=4
//   Status=zero              the client's status: zero or nonzero
//   Location=in              in or out of the office. The client is out while CurrentLocation is 2
#pragma once

#include "standins/common/address.h"
#include "standins/policyfiles/ini_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin
{

inline constexpr char PROFILE_SET_FILE[] = "XarJovProfile.dat";

struct Profile
{
    int line = 0;
    uint32_t policyId = 0;
    uint32_t privilege = 0;
    std::optional<AddressRange> addresses;
    std::optional<AddressRange> gateways;
    std::optional<std::string> user;
    std::optional<std::string> domain;
    std::optional<std::string> client;
    std::optional<std::string> adapter;
    std::optional<uint32_t> platform;
    std::optional<uint32_t> status;
    std::optional<uint32_t> location;
};

// Throws SyntaxError.
std::vector<Profile> ParseProfileSet(std::string_view text);

} // namespace standin
