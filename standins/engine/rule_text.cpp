/*
 * Turns the engine's binary rules into text that can be read and compared. DescribeRule picks the
 * part of the record that the rule's kind calls for and has each field put into words, and
 * EngineRule::Text later joins those words into one line. Values that the engine does not know are
 * not refused: they show as a word with the number or as "invalid", so a malformed rule can still
 * be listed.
 */
#include "common/text.h"
#include "standins/engine/model.h"
#include "standins/probe/probe.h"

#include <span>

namespace standin
{

namespace
{

using Name = std::pair<uint32_t, const char*>;

constexpr Name DIRECTIONS[] = {{record::DIRECTION_IN, "in"},
                               {record::DIRECTION_OUT, "out"},
                               {record::DIRECTION_IN | record::DIRECTION_OUT, "both"}};
constexpr Name FAMILIES[] = {{record::FAMILY_ANY, "any"}, {record::FAMILY_IPV4, "ipv4"}, {record::FAMILY_IPV6, "ipv6"}};
constexpr Name PROTOCOLS[] = {{record::PROTOCOL_ANY, "any"}, {IPPROTO_TCP, "tcp"},
                              {IPPROTO_UDP, "udp"},          {IPPROTO_ICMP, "icmp"},
                              {IPPROTO_ICMPV6, "icmpv6"},    {record::PROTOCOL_TCP_AND_UDP, "tcp+udp"}};
constexpr Name ACTIONS[] = {
    {record::ACTION_ALLOW, "allow"}, {record::ACTION_BLOCK, "block"}, {record::ACTION_QUARANTINE, "quarantine"}};

// An unknown value keeps its number in the text: an action of 9 comes out as "action-9".
std::string NameOf(uint32_t value, std::span<const Name> names, const char* what)
{
    const auto found = std::ranges::find(names, value, &Name::first);
    return found != names.end() ? found->second : what + ("-" + std::to_string(value));
}

template <size_t N>
std::string NarrowField(const wchar_t (&field)[N])
{
    return Narrow(std::wstring(TextOf(field)).c_str());
}

std::string TextFor(const record::Addresses& addresses)
{
    // Settled before the range is read, so the inverted flag and the address bytes of such a
    // record do not matter.
    if (addresses.form == record::AddressForm::ANY)
        return "any";
    const auto range = RangeOf(addresses);
    if (!range)
        return "invalid";

    const std::string first = (addresses.inverted ? "!" : "") + range->first.Text();
    if (addresses.form == record::AddressForm::PREFIX)
        return first + "/" + std::to_string(range->prefixLength);
    if (range->form == AddressRange::SINGLE)
        return first;
    return first + (range->form == AddressRange::MASKED ? "/" : "-") + range->second.Text();
}

std::string TextFor(const record::Ports& ports)
{
    // No value and an empty text differ here: the first is a form that the engine does not know,
    // the second means that every port matches.
    const std::string text = PortTextOf(ports).value_or("invalid");
    return text.empty() ? "any" : (IsInverted(ports) ? "!" : "") + text;
}

// The hash flag shows: a path that is matched by its hash as well ends in " (sha1)", a hash that the builder
// gave stands as "sha1:" and its digits, and a flag that the engine does not know follows as " (hash-N)".
std::string ProgramOf(const record::Access& access)
{
    const std::string path = NarrowField(access.program);
    if (access.hashed == record::PROGRAM_BY_NAME)
        return path;

    std::string text = path;
    // With no path the hash itself has to name the program, so its 20 bytes are written out as 40
    // digits. The byte 0x4F gives "4f", high half first.
    if (path.empty())
    {
        constexpr char DIGITS[] = "0123456789abcdef";
        text = "sha1:";
        for (const uint8_t byte : access.programHash)
            text += {DIGITS[byte >> 4], DIGITS[byte & 15]};
    }
    if (access.hashed != record::PROGRAM_BY_HASH)
        return text + " (hash-" + std::to_string(access.hashed) + ")";
    return path.empty() ? text : text + " (sha1)";
}

} // namespace

std::string ProtocolName(uint32_t protocol)
{
    return NameOf(protocol, PROTOCOLS, "protocol");
}

EngineRule DescribeRule(uint16_t set, uint16_t index, const record::Rule& rule)
{
    // Every kind other than the virus exception is read as an access rule, also one that the
    // engine does not know.
    const bool isAccess = rule.kind != record::KIND_VIRUS_EXCEPTION;
    const record::Access& access = rule.access;
    // The two kinds keep their ends at different offsets of the union, so taking the wrong member
    // would read shifted fields.
    const record::Ends& ends = isAccess ? access.ends : rule.virusException;
    // A virus exception has no direction, protocol, program or action of its own and gets fixed
    // words instead. The message is filled in only when the rule is reported. The record holds all
    // 2845 raw bytes; its length is passed along because the bytes contain zeros.
    return {.set = set,
            .index = index,
            .direction = isAccess ? NameOf(access.direction, DIRECTIONS, "direction") : "both",
            .family = NameOf(rule.family, FAMILIES, "family"),
            .protocol = isAccess ? ProtocolName(access.protocol) : "any",
            .source = TextFor(ends.source),
            .sourcePorts = TextFor(ends.sourcePorts),
            .destination = TextFor(ends.destination),
            .destinationPorts = TextFor(ends.destinationPorts),
            .program = isAccess ? ProgramOf(access) : "",
            .action = isAccess ? NameOf(access.action, ACTIONS, "action") : "no-scan",
            .name = NarrowField(rule.name),
            .message = std::string(isAccess && access.reported ? TextOf(access.message) : ""),
            .eventIndex = isAccess ? access.eventIndex : uint16_t(),
            .record = std::string(reinterpret_cast<const char*>(&rule), sizeof rule)};
}

std::string EngineRule::Text() const
{
    const auto end = [](const std::string& address, const std::string& ports) {
        return ports == "any" ? address : address + " port " + ports;
    };
    return std::to_string(index) + " " + direction + " " + family + " " + protocol + " " + end(source, sourcePorts) +
           " > " + end(destination, destinationPorts) + (program.empty() ? "" : " " + program) + " " + action;
}

} // namespace standin
