// Which adapters the libVantok.dll stand-in reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin
{

struct Adapter
{
    std::vector<std::string> addresses; // numeric; any other text gives an address that is not valid
    std::wstring description = L"Test adapter";
    std::string name = "Ethernet";
    uint32_t interfaceType = 6; // 6 Ethernet, 71 wireless
    std::vector<uint8_t> mac = {2, 0, 0, 0, 0, 1};
    uint32_t ipv6Index = 0;
};

// From the next LoadAdapters on.
void SetAdapters(const std::vector<Adapter>& adapters);

// Back to those that the machine really has.
void UseMachineAdapters();

} // namespace standin
