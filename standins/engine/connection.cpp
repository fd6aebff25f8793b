/*
 * Turns a one-line description into a Connection and works out which of its addresses is the
 * source. ParseConnection reads the three leading words itself, fills in defaults and then lets
 * ReadDetail overwrite them word by word; one unreadable word rejects the whole text. EndsOf
 * parses the stored address texts again to give source and destination.
 */
#include "common/text.h"
#include "standins/common/number.h"
#include "standins/engine/model.h"

namespace standin
{

namespace
{

constexpr uint16_t FIRST_DYNAMIC_PORT = 49152;
constexpr std::string_view PROGRAM_KEY = " program=";

std::optional<uint8_t> ParseProtocol(std::string_view word)
{
    constexpr std::pair<std::string_view, uint8_t> NAMES[] = {
        {"tcp", IPPROTO_TCP}, {"udp", IPPROTO_UDP}, {"icmp", IPPROTO_ICMP}, {"icmpv6", IPPROTO_ICMPV6}};
    for (const auto& [name, number] : NAMES)
    {
        if (word == name)
            return number;
    }
    // Other protocols go by number: 47 is accepted, while 256 does not fit and is refused.
    return ParseNumber<uint8_t>(word);
}

bool ReadPort(std::string_view text, uint16_t& port)
{
    const auto number = ParseNumber<uint16_t>(text);
    port = number.value_or(0);
    return number.has_value();
}

bool ReadDetail(std::string_view word, Connection& connection)
{
    const std::string_view value = word.substr(word.find('=') + 1);
    if (word.starts_with("local="))
        return Address::Parse(connection.local = value).has_value();
    if (word.starts_with("sport="))
        return ReadPort(value, connection.sourcePort);
    if (!IsIcmp(connection.protocol))
        return ReadPort(word, connection.destinationPort);

    // For ICMP the two port fields hold type and code: 3/1 stores 3 and 1, while a lone 3 leaves
    // the code at 0.
    const size_t slash = word.find('/');
    return ReadPort(word.substr(0, slash), connection.sourcePort) &&
           (slash == word.npos || ReadPort(word.substr(slash + 1), connection.destinationPort));
}

} // namespace

bool IsIcmp(uint32_t protocol)
{
    return protocol == IPPROTO_ICMP || protocol == IPPROTO_ICMPV6;
}

ConnectionEnds EndsOf(const Connection& connection)
{
    const Address remote = Address::Parse(connection.remote).value_or(Address());
    // An unreadable local address becomes the unspecified one of the remote's family, so that both
    // ends agree.
    const Address local = Address::Parse(connection.local).value_or(Address{.ipv6 = remote.ipv6});
    return connection.inbound ? ConnectionEnds{remote, local} : ConnectionEnds{local, remote};
}

std::optional<Connection> ParseConnection(const std::string& text)
{
    const size_t programAt = text.find(PROGRAM_KEY);
    // The program is cut off first because its path may contain spaces; without the key, npos
    // keeps the whole text.
    const auto words = SplitText(std::string_view(text).substr(0, programAt), ' ');
    if (words.size() < 3 || (words[0] != "in" && words[0] != "out"))
        return std::nullopt;
    const auto protocol = ParseProtocol(words[1]);
    const auto remote = Address::Parse(words[2]);
    if (!protocol || !remote)
        return std::nullopt;

    constexpr uint16_t ECHO_REQUEST = 8;
    constexpr uint16_t ECHO_REQUEST_IPV6 = 128;
    const uint16_t echo = *protocol == IPPROTO_ICMP ? ECHO_REQUEST : ECHO_REQUEST_IPV6;
    Connection connection{.inbound = words[0] == "in",
                          .protocol = *protocol,
                          .remote = std::string(words[2]),
                          .local = remote->ipv6 ? LOCAL_IPV6 : LOCAL_IPV4,
                          .sourcePort = IsIcmp(*protocol) ? echo : FIRST_DYNAMIC_PORT,
                          .program = programAt == text.npos ? "" : text.substr(programAt + PROGRAM_KEY.size())};
    // Details may come in any order, since the protocol that ReadDetail depends on is already set.
    // A repeated one replaces the earlier.
    for (size_t i = 3; i < words.size(); ++i)
    {
        if (!ReadDetail(words[i], connection))
            return std::nullopt;
    }
    return connection;
}

} // namespace standin
