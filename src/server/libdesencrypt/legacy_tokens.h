// The oldest protection: tokens of DES blocks, separated by '!'.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What is not a token passes through. Nothing when the payload is over-long, a token lacks the blocks that
// it announces, or less than the salt comes out.
std::optional<std::string> DecryptLegacyTokens(std::string_view payload);
