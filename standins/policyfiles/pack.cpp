#include "standins/policyfiles/pack.h"

#include "standins/common/number.h"

namespace
{

constexpr std::string_view SIGNATURE = "stand-in pack\n";

} // namespace

std::string standin::Pack(const std::vector<PackedFile>& files)
{
    std::string bytes(SIGNATURE);
    for (const PackedFile& file : files)
        bytes.append(std::to_string(file.bytes.size()) + " " + file.name + "\n").append(file.bytes);
    return bytes;
}

std::optional<std::vector<standin::PackedFile>> standin::Unpack(std::string_view bytes)
{
    if (!bytes.starts_with(SIGNATURE))
        return std::nullopt;
    bytes.remove_prefix(SIGNATURE.size());

    std::vector<PackedFile> files;
    while (!bytes.empty())
    {
        const size_t space = bytes.find(' ');
        const size_t lineEnd = bytes.find('\n', space);
        const auto size = ParseNumber<size_t>(bytes.substr(0, space));
        if (lineEnd == bytes.npos || !size || *size > bytes.size() - lineEnd - 1)
            return std::nullopt;
        files.push_back(
            {std::string(bytes.substr(space + 1, lineEnd - space - 1)), std::string(bytes.substr(lineEnd + 1, *size))});
        bytes.remove_prefix(lineEnd + 1 + *size);
    }
    return files;
}
