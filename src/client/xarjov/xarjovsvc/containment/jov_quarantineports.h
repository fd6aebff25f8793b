// The ports that an exception of the quarantine list opens.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Reads ports and ranges ("first-last" or "first:last") between commas, each number in C notation.
// Empty when the text names no port, or anything that is not one: such an entry must open nothing.
std::vector<uint16_t> ParseQuarantinePorts(std::string_view text);
