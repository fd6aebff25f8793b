// The key material that a deployment builds in (cmake/settings.cmake).
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> BuiltInAesKey();
std::vector<uint8_t> BuiltInAesVector();

// Goes with the per-installation key.
std::vector<uint8_t> BuiltInInstallationVector();

std::vector<uint8_t> BuiltInEntropy();

std::vector<uint8_t> BuiltInLegacyKey();
uint32_t BuiltInLegacyCheckStart();
