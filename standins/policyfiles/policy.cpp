#include "standins/policyfiles/policy.h"

#include "common/text.h"
#include "companions/xarjovcommon.h"
#include "standins/common/address.h"
#include "standins/common/number.h"

namespace standin
{

namespace
{

constexpr std::string_view FILE_PREFIX = "Policy";
constexpr std::string_view FILE_SUFFIX = ".ini";

constexpr int TCP_AND_UDP = 1;
constexpr int UDP = 3;
constexpr Word LEVELS[] = {{"high", 1}, {"medium", 2}, {"low", 3}};
constexpr Word ACTIONS[] = {{"allow", 2}, {"allow+log", 3}, {"block", 1}};
constexpr Word DIRECTIONS[] = {{"in", 1}, {"out", 2}, {"both", 3}};
constexpr Word PROTOCOLS[] = {{"any", 0},   {"tcp+udp", TCP_AND_UDP}, {"tcp", 2}, {"udp", UDP}, {"icmp", 4},
                              {"icmpv6", 5}};

enum PortType
{
    PORT_RANGE = 2,
    PORT_LIST = 3,
};

enum AddressType
{
    IPV4_SINGLE = 2,
    IPV4_RANGE = 3,
    IPV4_MASKED = 4,
    IPV6_SINGLE = 5,
    IPV6_RANGE = 6,
    IPV6_PREFIX = 7,
};

constexpr uint32_t PROGRAM_PATH = 1;

void ReadPorts(const IniEntry& entry, PolicyException& exception)
{
    const bool isRange = entry.value.find('-') != entry.value.npos;
    const auto refuse = [&] { entry.Refuse("up to 32 ports such as 80,443, or one range such as 8000-8080"); };
    for (const std::string_view piece : SplitText(entry.value, isRange ? '-' : ','))
    {
        const auto port = ParseNumber<uint16_t>(Trimmed(piece));
        if (!port)
            refuse();
        exception.ports.push_back(*port);
    }

    const std::vector<uint16_t>& ports = exception.ports;
    if (ports.empty() || ports.size() > JOV_EXCEPTION_MAX_PORTS ||
        (isRange && (ports.size() != 2 || ports[0] > ports[1])))
        refuse();
    exception.portType = isRange ? PORT_RANGE : PORT_LIST;
    exception.portCount = ports.size();
    exception.protocol = TCP_AND_UDP;
}

void ReadAddress(const IniEntry& entry, PolicyException& exception)
{
    if (EqualsNoCase(entry.value, "any"))
        return;
    const auto range = AddressRange::Parse(entry.value);
    if (!range)
        entry.Refuse("any, an address, first-last or address/length");

    const bool ipv6 = range->first.ipv6;
    exception.address1 = range->first.Text();
    if (range->form == AddressRange::SINGLE)
        exception.addressType = ipv6 ? IPV6_SINGLE : IPV4_SINGLE;
    else if (range->form == AddressRange::FROM_TO)
        exception.addressType = ipv6 ? IPV6_RANGE : IPV4_RANGE;
    else
        exception.addressType = ipv6 ? IPV6_PREFIX : IPV4_MASKED;

    if (exception.addressType == IPV6_PREFIX)
        exception.prefixLength = range->prefixLength;
    else if (range->form != AddressRange::SINGLE)
        exception.address2 = range->second.Text();
}

PolicyException ReadException(IniSection& section)
{
    PolicyException exception;
    const IniEntry* ports = section.Take("Ports");
    if (ports)
        ReadPorts(*ports, exception);
    if (const IniEntry* address = section.Take("Address"))
        ReadAddress(*address, exception);
    section.ReadText("Name", exception.name);
    section.ReadWord("Action", exception.action, ACTIONS);
    section.ReadWord("Direction", exception.directions, DIRECTIONS);
    section.ReadWord("Protocol", exception.protocol, PROTOCOLS);
    section.ReadText("Program", exception.program);
    if (!exception.program.empty())
        exception.programKind = exception.program.starts_with("HK") ? JOV_APP_KIND_REGISTRY : PROGRAM_PATH;

    // The service would pass over the ports, and the exception would cover more than its author meant.
    const IniEntry* protocol = section.Take("Protocol");
    if (ports && (exception.protocol < TCP_AND_UDP || exception.protocol > UDP) && !protocol->value.starts_with('#') &&
        !section.Take("PortType"))
        protocol->Refuse("tcp, udp or tcp+udp where Ports are given");

    section.ReadNumber("Tag", exception.tag);
    section.ReadNumber("PortType", exception.portType);
    section.ReadNumber("PortCount", exception.portCount);
    section.ReadNumber("AddressType", exception.addressType);
    section.ReadText("Address1", exception.address1);
    section.ReadText("Address2", exception.address2);
    section.ReadNumber("PrefixLength", exception.prefixLength);
    section.ReadNumber("ProgramKind", exception.programKind);
    return exception;
}

void ReadSettings(IniSection& section, Policy& policy)
{
    section.ReadText("Version", policy.version);
    section.ReadText("Name", policy.name);
    section.ReadText("Description", policy.description);
    section.ReadText("ModifiedBy", policy.modifiedBy);
    section.ReadWord("Modified", policy.modified, SWITCH_WORDS);
    section.ReadWord("Level", policy.level, LEVELS);
    section.ReadWord("IDS", policy.ids, SWITCH_WORDS);
    section.ReadWord("Firewall", policy.firewall, SWITCH_WORDS);
    section.ReadWord("Alert", policy.alert, SWITCH_WORDS);
    section.ReadNumber("Flags", policy.flags);
}

std::string Line(const char* key, std::string value)
{
    std::ranges::replace(value, '\n', ' ');
    return value.empty() ? "" : key + ("=" + value + "\n");
}

std::string Line(const char* key, int64_t number)
{
    return Line(key, (number < 0 ? "#" : "") + std::to_string(number));
}

// Field by field, so that whatever was added is read back the same.
std::string FormatException(const PolicyException& exception)
{
    std::string ports;
    for (const uint16_t port : exception.ports)
        ports += (ports.empty() ? "" : ",") + std::to_string(port);

    return "\n[Exception]\n" + Line("Name", exception.name) + Line("Action", WordFor(exception.action, ACTIONS)) +
           Line("Direction", WordFor(exception.directions, DIRECTIONS)) +
           Line("Protocol", WordFor(exception.protocol, PROTOCOLS)) + Line("Ports", ports) +
           Line("PortType", exception.portType) + Line("PortCount", exception.portCount) +
           Line("AddressType", exception.addressType) + Line("Address1", exception.address1) +
           Line("Address2", exception.address2) + Line("PrefixLength", exception.prefixLength) +
           Line("Program", exception.program) + Line("ProgramKind", exception.programKind) + Line("Tag", exception.tag);
}

} // namespace

std::string PolicyFileName(uint32_t policyId)
{
    return std::string(FILE_PREFIX).append(std::to_string(policyId)).append(FILE_SUFFIX);
}

std::optional<uint32_t> PolicyIdOf(std::string_view fileName)
{
    if (fileName.size() <= FILE_PREFIX.size() + FILE_SUFFIX.size())
        return std::nullopt;
    const auto id = ParseNumber<uint32_t>(
        fileName.substr(FILE_PREFIX.size(), fileName.size() - FILE_PREFIX.size() - FILE_SUFFIX.size()));
    return id && EqualsNoCase(fileName, PolicyFileName(*id)) ? id : std::nullopt;
}

Policy ParsePolicy(std::string_view text)
{
    std::vector<IniSection> sections = ParseIni(text);
    if (sections.empty() || !EqualsNoCase(sections[0].name, "Policy"))
        throw SyntaxError{sections.empty() ? 1 : sections[0].line, "a policy begins with [Policy]"};

    Policy policy;
    ReadSettings(sections[0], policy);
    sections[0].RefuseUnknownKeys();
    for (IniSection& section : std::span(sections).subspan(1))
    {
        if (!EqualsNoCase(section.name, "Exception"))
            throw SyntaxError{section.line, "expected [Exception], not [" + std::string(section.name) + "]"};
        policy.exceptions.push_back(ReadException(section));
        section.RefuseUnknownKeys();
    }
    return policy;
}

std::string FormatPolicy(const Policy& policy)
{
    std::string text = "[Policy]\n" + Line("Version", policy.version) + Line("Name", policy.name) +
                       Line("Description", policy.description) + Line("ModifiedBy", policy.modifiedBy) +
                       Line("Modified", WordFor(policy.modified, SWITCH_WORDS)) +
                       Line("Level", WordFor(policy.level, LEVELS)) + Line("IDS", WordFor(policy.ids, SWITCH_WORDS)) +
                       Line("Firewall", WordFor(policy.firewall, SWITCH_WORDS)) +
                       Line("Alert", WordFor(policy.alert, SWITCH_WORDS)) + Line("Flags", policy.flags);
    for (const PolicyException& exception : policy.exceptions)
        text += FormatException(exception);
    return text;
}

} // namespace standin
