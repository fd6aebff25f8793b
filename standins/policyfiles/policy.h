// The policy files of the XarJovCommon.dll stand-in, "Policy<id>.ini". Every key may be left out.
//
//   [Policy]
//   Name=Office              also Description, Version and ModifiedBy
//   Level=medium             high (1), medium (2) or low (3); medium when left out
//   Firewall=on              on when left out; IDS, Alert and Modified (on the client) are off
//   Flags=0
//
//   [Exception]              one section for each, in order
//   Name=Web server
//   Action=allow             allow, allow+log or block
//   Direction=in             in, out or both; both when left out
//   Protocol=tcp             any, tcp+udp, tcp, udp, icmp or icmpv6; when left out tcp+udp with Ports, else any
//   Ports=80,443             up to 32, or one range such as 8000-8080
//   Address=192.0.2.0/24     the remote end: any, an address, first-last, address/length or address/mask
//   Program=C:\Tools\x.exe   or the registry value that holds the path: HKLM\SOFTWARE\Key\Value
//
// For values that no administrator would write, "#7" stands for the number 7 in place of a word, and the keys
// PortType, PortCount, AddressType, Address1, Address2, PrefixLength, ProgramKind and Tag set one field each.
// A number that its field cannot hold is refused, as an unknown word is.
#pragma once

#include "standins/policyfiles/ini_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin
{

struct PolicyException
{
    uint32_t tag = 0;
    std::string name;
    uint16_t action = 2;
    uint32_t directions = 3;
    int16_t protocol = 0;
    uint16_t portType = 1;
    int16_t portCount = 0;
    std::vector<uint16_t> ports;
    int16_t addressType = 1;
    std::string address1;
    std::string address2;
    uint16_t prefixLength = 0;
    uint32_t programKind = 0;
    std::string program;
};

struct Policy
{
    std::string version = "1";
    std::string name;
    std::string description;
    std::string modifiedBy;
    uint16_t modified = 0;
    uint16_t level = 2;
    uint16_t ids = 0;
    uint16_t firewall = 1;
    uint16_t alert = 0;
    uint16_t flags = 0;
    std::vector<PolicyException> exceptions;
};

std::string PolicyFileName(uint32_t policyId);
std::optional<uint32_t> PolicyIdOf(std::string_view fileName);

// Throws SyntaxError.
Policy ParsePolicy(std::string_view text);
std::string FormatPolicy(const Policy& policy);

} // namespace standin
