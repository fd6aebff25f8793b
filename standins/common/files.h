#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin
{

// Failures leave their reason in the last error.
std::optional<std::string> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, std::string_view bytes);

std::string FileNameOf(const std::string& path);

// A network-virus pattern's file name is three letters and its number.
uint32_t PatternNumberOf(const std::string& path);
std::optional<std::string> NewestPatternIn(const std::string& folder, std::string mask);

} // namespace standin
