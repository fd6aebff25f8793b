// What every builder of rule sets needs, beyond the pieces of engine/jov_rulerecords.h.
#pragma once

#include "common/text.h"
#include "engine/jov_xarjovrixadapter.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The rules of one engine set, waiting to be handed over. A set can run to tens of megabytes, most of it
// the zeros at the end of each record, so a rule is kept without those until its turn comes.
class CXarJovRuleList
{
public:
    // Adds a copy of the rule under that index. False, with a log line, when the index does not fit the
    // engine's 16 bits or there is no memory.
    bool Append(int index, const SXAR_JOV_RULE& rule);

    // Ascending.
    std::vector<uint16_t> Indexes() const;

    // Empties the list into the engine's set `setIndex`, which is created when that is 0. Does not activate it.
    // False, with `setIndex` as it was, when there are no rules.
    bool HandOver(CXarJovRixAdapter& adapter, uint16_t& setIndex);

private:
    struct TrimmedRule
    {
        uint16_t index;
        std::vector<std::byte> bytes;
    };

    std::vector<TrimmedRule> m_rules;
};

inline constexpr int MAX_RULE_INDEX = UINT16_MAX;

inline void SetAddresses(SXAR_JOV_RULE& rule, const SXAR_JOV_RULE_IP& source, const SXAR_JOV_RULE_IP& destination)
{
    rule.Access.SrcIp = source;
    rule.Access.DstIp = destination;
}

// Sets the addresses for traffic that goes one way, in or out. The rule's Direction is left alone.
inline void SetEnds(SXAR_JOV_RULE& rule, JovDirection way, const SXAR_JOV_RULE_IP& local,
                    const SXAR_JOV_RULE_IP& remote)
{
    if (way == JOV_DIRECTION_OUT)
        SetAddresses(rule, local, remote);
    else
        SetAddresses(rule, remote, local);
}

// A range or mask has both its addresses, and a prefix is one of IPv6. A part that could not be read is all
// zeros, and so is a length cut to its low byte: either would stand for every address.
bool IsComplete(const SXAR_JOV_IP_RANGE& range);

// A port text that names no port at all would be taken for every port.
bool NamesAPort(std::string_view ports);

// Stricter: the text is all the engine's port syntax, decimal ports and ranges ("a-b" or "a:b") from 0 to
// 65535, separated by commas. One that the engine might read only in part could also stand for every port.
bool ReadsAsPorts(std::string_view ports);

inline constexpr size_t MAX_PORT_TEXT_LENGTH = sizeof(SXAR_JOV_RULE_PORT::szMultiPort) - 1;

// In decimal, with commas.
std::string JoinPorts(std::span<const uint16_t> ports);

// The longest start of a port list that fits and ends with a whole item, since "8080" cut to "80" would name
// another port. Empty when not even the first item fits.
std::string_view WholePortsWithin(std::string_view ports, size_t maxLength = MAX_PORT_TEXT_LENGTH);

// A word of a setting, and what it stands for.
template <class Value>
struct Keyword
{
    std::string_view word;
    Value value;
};

inline constexpr Keyword<JovL4Proto> PROTOCOL_KEYWORDS[] = {
    {"TCP", JOV_L4_TCP}, {"UDP", JOV_L4_UDP}, {"ICMP", JOV_L4_ICMP}, {"ANY", JOV_L4_ALL}};

// Without regard to case.
template <class Value, size_t N>
std::optional<Value> ValueOfKeyword(const Keyword<Value> (&keywords)[N], std::string_view word)
{
    for (const Keyword<Value>& keyword : keywords)
    {
        if (EqualsNoCase(keyword.word, word))
            return keyword.value;
    }
    return std::nullopt;
}
