#include "containment/jov_quarantineports.h"

#include "common/text.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace
{

constexpr char BLANKS[] = " \t\r\n";

// Moves `text` past the number and the blanks behind it.
std::optional<int> ReadPort(const char*& text)
{
    char* end = nullptr;
    const long number = strtol(text, &end, 0);
    if (end == text || number < 0 || number > UINT16_MAX)
        return std::nullopt;
    text = end + strspn(end, BLANKS);
    return number;
}

bool AppendPorts(const std::string& piece, std::vector<uint16_t>& ports)
{
    const char* text = piece.c_str();
    const std::optional<int> first = ReadPort(text);
    const std::optional<int> last = first && (*text == '-' || *text == ':') ? ReadPort(++text) : first;
    if (!last || *last < *first)
        return false;

    // 0 is no port, and to a filter it commonly means every port.
    for (int port = std::max(*first, 1); port <= *last; ++port)
        ports.push_back(static_cast<uint16_t>(port));
    return true;
}

} // namespace

std::vector<uint16_t> ParseQuarantinePorts(std::string_view text)
{
    std::vector<uint16_t> ports;
    for (const std::string_view piece : SplitText(text, ','))
    {
        const bool blank = piece.find_first_not_of(BLANKS) == std::string_view::npos;
        if (!blank && !AppendPorts(std::string(piece), ports))
            return {};
    }
    return ports;
}
