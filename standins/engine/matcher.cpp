/*
 * Decides whether a connection passes by testing it against the engine's active rule records.
 * Judge locks the engine, walks the active sets and returns at the first rule for which Matches
 * finds every condition met. Address and port conditions go through RangeOf and PortTextOf, which
 * turn the record's binary forms into an AddressRange or a port list. Program hashes work in two
 * stages: the HeldRule constructor stores the digest of a named file, and MatchesProgram later
 * hashes the connecting program to compare.
 */
#include "common/text.h"
#include "standins/common/files.h"
#include "standins/common/number.h"
#include "standins/engine/model.h"
#include "standins/probe/probe.h"

#include <wincrypt.h>

namespace standin
{

namespace
{

Address AddressOf(const record::Address& address)
{
    if (address.family != record::FAMILY_IPV6)
        return Address::FromIpv4(address.bytes.ipv4);
    return {true, std::to_array(address.bytes.ipv6)};
}

bool Matches(const record::Addresses& addresses, const Address& address)
{
    if (addresses.form == record::AddressForm::ANY)
        return true;
    // A range that cannot be read matches nothing, even when inverted. An inverted single address
    // also matches addresses of the other family, since they differ from it.
    const auto range = RangeOf(addresses);
    return range && range->Contains(address) != (addresses.inverted != 0);
}

bool IsListed(std::string_view list, uint16_t port)
{
    return std::ranges::any_of(SplitText(list, ','), [&](std::string_view item) {
        // An item without a dash serves as both ends, because npos + 1 is 0: 80 becomes 80 to 80.
        // An item that cannot be read is passed over.
        const auto first = ParseNumber<uint16_t>(item.substr(0, item.find('-')));
        const auto last = ParseNumber<uint16_t>(item.substr(item.find('-') + 1));
        return first && last && *first <= port && port <= *last;
    });
}

// Without a port: a connection to which the rule's ports do not apply.
bool Matches(const record::Ports& ports, std::optional<uint16_t> port)
{
    // An unknown form matches nothing, and an empty list matches even without a port. A list with
    // entries needs a port, so inversion does not admit a connection that has none.
    const auto list = PortTextOf(ports);
    return list && (list->empty() || (port && IsListed(*list, *port) != IsInverted(ports)));
}

// Only these two values stand for more than one protocol; any other is an IP protocol number.
bool MatchesProtocol(uint32_t protocol, uint8_t actual)
{
    if (protocol == record::PROTOCOL_TCP_AND_UDP)
        return actual == IPPROTO_TCP || actual == IPPROTO_UDP;
    return protocol == record::PROTOCOL_ANY || protocol == actual;
}

bool MatchesDirection(uint32_t direction, bool inbound)
{
    // A value above the two flags combined is refused whole, and 0 has neither flag, so neither
    // matches any direction.
    return direction <= (record::DIRECTION_IN | record::DIRECTION_OUT) &&
           (direction & (inbound ? record::DIRECTION_IN : record::DIRECTION_OUT));
}

void ReleaseProvider(HCRYPTPROV provider)
{
    CryptReleaseContext(provider, 0);
}

// By name: the path, or any program when there is none. By hash: the hash that the builder gave, or, with a path,
// that path holding what it held when the rule arrived. Any other flag is none that the engine knows.
bool MatchesProgram(const HeldRule& held, const std::string& program)
{
    const record::Access& access = held.record.access;
    const bool named = access.program[0] != 0;
    const bool samePath = named && EqualsNoCase(Narrow(std::wstring(TextOf(access.program)).c_str()), program);
    if (access.hashed == record::PROGRAM_BY_NAME)
        return !named || samePath;
    if (access.hashed != record::PROGRAM_BY_HASH || (named && !samePath))
        return false;

    // Hashed at each judgement, so a file changed since its rule was added stops matching. An
    // unreadable file has no digest and matches no hash rule.
    const std::optional<Digest> digest = DigestOfFile(program);
    return digest && (named ? digest == held.programDigest : std::ranges::equal(*digest, access.programHash));
}

bool Matches(const HeldRule& held, const Connection& connection, const ConnectionEnds& ends)
{
    const record::Rule& rule = held.record;
    const record::Access& access = rule.access;
    // A rule refused here decides nothing, and Judge goes on to the next.
    if (!rule.active || rule.kind != record::KIND_ACCESS || access.action == record::ACTION_FIRST_POLICY_FLAG ||
        access.action == record::ACTION_SECOND_POLICY_FLAG)
        return false;

    // An ICMP rule reads its ports as type and code.
    const bool hasPorts = IsIcmp(access.protocol) || MatchesProtocol(record::PROTOCOL_TCP_AND_UDP, connection.protocol);
    // Under a rule for any protocol, an ICMP echo request has no port here although its sourcePort
    // holds 8, so a rule with a port list does not match it.
    const auto portOf = [&](uint16_t port) { return hasPorts ? std::optional(port) : std::nullopt; };
    const uint32_t family = ends.source.ipv6 ? record::FAMILY_IPV6 : record::FAMILY_IPV4;

    return (rule.family == record::FAMILY_ANY || rule.family == family) &&
           MatchesDirection(access.direction, connection.inbound) &&
           MatchesProtocol(access.protocol, connection.protocol) && Matches(access.ends.source, ends.source) &&
           Matches(access.ends.destination, ends.destination) &&
           Matches(access.ends.sourcePorts, portOf(connection.sourcePort)) &&
           Matches(access.ends.destinationPorts, portOf(connection.destinationPort)) &&
           MatchesProgram(held, connection.program);
}

} // namespace

std::optional<Digest> DigestOfFile(const std::string& path)
{
    const auto bytes = ReadWholeFile(path);
    // Locals are destroyed in reverse order, so the hash goes before the provider that it was
    // created from.
    UniqueResource<HCRYPTPROV, ReleaseProvider> provider;
    UniqueResource<HCRYPTHASH, CryptDestroyHash> hash;
    Digest digest;
    DWORD size = digest.size();
    if (!bytes || !CryptAcquireContextW(provider.Put(), nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) ||
        !CryptCreateHash(provider.Get(), CALG_SHA1, 0, 0, hash.Put()) ||
        !CryptHashData(hash.Get(), reinterpret_cast<const BYTE*>(bytes->data()), bytes->size(), 0) ||
        !CryptGetHashParam(hash.Get(), HP_HASHVAL, digest.data(), &size, 0))
        return std::nullopt;
    return digest;
}

HeldRule::HeldRule(const record::Rule& rule) : record(rule)
{
    const record::Access& access = rule.access;
    // If the file cannot be read now, the digest stays empty and MatchesProgram never accepts a
    // program for this rule.
    if (rule.kind == record::KIND_ACCESS && access.hashed == record::PROGRAM_BY_HASH && access.program[0])
        programDigest = DigestOfFile(Narrow(std::wstring(TextOf(access.program)).c_str()));
}

std::optional<AddressRange> RangeOf(const record::Addresses& addresses)
{
    if (addresses.first.family != record::FAMILY_IPV4 && addresses.first.family != record::FAMILY_IPV6)
        return std::nullopt;

    const Address first = AddressOf(addresses.first);
    const unsigned prefixLength = addresses.second.bytes.ipv6[0];
    switch (addresses.form)
    {
    case record::AddressForm::SINGLE:
        return AddressRange{AddressRange::SINGLE, first};
    case record::AddressForm::MASKED:
        return AddressRange{AddressRange::MASKED, first, AddressOf(addresses.second)};
    case record::AddressForm::PREFIX:
        return AddressRange{AddressRange::MASKED, first, Address::Mask(first.ipv6, prefixLength), prefixLength};
    case record::AddressForm::RANGE:
        return AddressRange{AddressRange::FROM_TO, first, AddressOf(addresses.second)};
    default:
        return std::nullopt;
    }
}

// The default-rule file gives a range as text, which then lies where the flag would be.
bool IsInverted(const record::Ports& ports)
{
    return ports.form != record::PortForm::LIST && ports.range.inverted == 1;
}

std::optional<std::string> PortTextOf(const record::Ports& ports)
{
    std::string text(TextOf(ports.list));
    switch (ports.form)
    {
    case record::PortForm::ANY:
        return "";
    case record::PortForm::SINGLE:
        return std::to_string(ports.range.first);
    case record::PortForm::RANGE:
        // Above 1 the field is no flag but part of a text: 137:139 is rewritten to 137-139, the
        // form that IsListed splits.
        if (ports.range.inverted <= 1)
            return std::to_string(ports.range.first) + "-" + std::to_string(ports.range.last);
        std::ranges::replace(text, ':', '-');
        return text;
    case record::PortForm::LIST:
        return text;
    default:
        return std::nullopt;
    }
}

Verdict Judge(const Connection& connection)
{
    const LockedEngine engine;
    if (!engine->memory || !engine->memory->switches.filtering)
        return {.allowed = true};

    const ConnectionEnds ends = EndsOf(connection);
    for (const uint16_t set : engine->memory->activeSets)
    {
        const auto found = engine->memory->sets.find(set);
        // A set can be listed as active without being stored; it is skipped and the next one
        // consulted.
        if (found == engine->memory->sets.end())
            continue;
        for (const auto& [index, held] : found->second)
        {
            // Only the allow action lets the connection pass; any other action that gets through
            // Matches blocks it. The description carries the record's bytes, from which Connect
            // reads the event fields.
            if (Matches(held, connection, ends))
                return {held.record.access.action == record::ACTION_ALLOW, DescribeRule(set, index, held.record)};
        }
    }
    return {.allowed = true};
}

} // namespace standin
