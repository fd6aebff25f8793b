// The engine's rules in the words of a firewall administrator.
#include "standins/common/address.h"
#include "standins/common/files.h"
#include "standins/host/host.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace host
{

namespace
{

using standin::EngineRule;

// The engine knows a set only by a number. Each kind of rule has a range of indexes of its own.
constexpr std::string_view OUTBREAK = "outbreak";
constexpr std::pair<uint16_t, std::string_view> SET_NAMES[] = {
    {65000, "anchor"}, {60000, "level"},   {20000, "exceptions"}, {16000, "open"},
    {12000, OUTBREAK}, {10200, "trusted"}, {0, "virus scan"},
};

std::string SetNameOf(const EngineRule& rule)
{
    return std::string(std::ranges::find_if(SET_NAMES, [&](auto& set) { return rule.index >= set.first; })->second);
}

// Where neither end is given, the rule's family still shows.
std::string AddressText(const EngineRule& rule, const std::string& address)
{
    if (rule.source == "any" && rule.destination == "any" && rule.family != "any")
        return rule.family == "ipv6" ? "any IPv6" : "any IPv4";

    const auto range = standin::AddressRange::Parse(address);
    if (!range || range->form != standin::AddressRange::MASKED || range->first.ipv6)
        return address;
    const int length = std::countl_one(range->second.Ipv4());
    const bool contiguous = range->second == standin::Address::Mask(false, length);
    return contiguous ? range->first.Text() + "/" + std::to_string(length) : address;
}

std::string PortText(const EngineRule& rule)
{
    if (rule.sourcePorts == "any")
        return rule.destinationPorts;
    if (rule.protocol.starts_with("icmp"))
        return "type " + rule.sourcePorts + "/" + rule.destinationPorts;
    return rule.sourcePorts + " > " + rule.destinationPorts;
}

} // namespace

bool IsOutbreakRule(const EngineRule& rule)
{
    return SetNameOf(rule) == OUTBREAK;
}

void PrintRules(const std::vector<EngineRule>& rules)
{
    std::vector<Row> rows;
    uint16_t previousSet = 0;
    for (const EngineRule& rule : rules)
    {
        rows.push_back({std::exchange(previousSet, rule.set) != rule.set ? SetNameOf(rule) : "",
                        std::to_string(rule.index), rule.direction, rule.protocol, AddressText(rule, rule.source),
                        AddressText(rule, rule.destination), PortText(rule), standin::FileNameOf(rule.program),
                        rule.action, rule.name});
    }
    PrintTable({"SET", "INDEX", "DIR", "PROTO", "SOURCE", "DESTINATION", "PORTS", "PROGRAM", "ACTION", "NAME"}, rows);
}

std::string ReasonFor(const standin::Verdict& verdict)
{
    if (!verdict.rule)
        return standin::GetEngineSwitches().filtering ? "no rule" : "the firewall is off";
    const EngineRule& rule = *verdict.rule;
    return std::to_string(rule.index) + " " + (rule.name.empty() ? "(" + SetNameOf(rule) + ")" : rule.name);
}

} // namespace host
