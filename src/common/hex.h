// Bytes as hexadecimal text, two digits each.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Either case. What is not a digit counts as 0, and an odd last character is left out.
std::vector<uint8_t> HexToBytes(std::string_view text);

// Lower case.
std::string BytesToHex(std::span<const uint8_t> bytes);
