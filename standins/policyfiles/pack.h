// The pack format of the XarJovCommon.dll stand-in: a signature line, then for each file a line
// "size name" followed by its bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin
{

struct PackedFile
{
    std::string name;
    std::string bytes;

    bool operator==(const PackedFile&) const = default;
};

std::string Pack(const std::vector<PackedFile>& files);

// Nothing when the bytes are not a whole pack.
std::optional<std::vector<PackedFile>> Unpack(std::string_view bytes);

} // namespace standin
