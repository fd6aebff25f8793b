/*
 * Builds the binary records that the engine's callbacks receive and calls the callback that is
 * registered. Connect has Judge decide and reports through RaiseFirewallEvent if the rule and the
 * event mask ask for it; the Raise functions themselves look at neither. RecordOf lays out the
 * connection, and RecordAbout adds direction and program. Calls go out through Raise, which waits
 * for the callback, so the records can live on the caller's stack.
 */
#include "common/text.h"
#include "standins/engine/model.h"

#include <cstring>
#include <thread>

namespace standin
{

namespace
{

constexpr uint16_t ETHER_TYPE_IPV4 = 0x0800;
constexpr uint16_t ETHER_TYPE_IPV6 = 0x86DD;
constexpr uint32_t LAST_EVENT_KIND = 8;

// The engine is not locked meanwhile: a callback may call back into it.
template <class Callback, class... Arguments>
std::optional<int> Raise(Callback EngineSwitches::*slot, Arguments... arguments)
{
    std::optional<int> result;
    // GetEngineSwitches returns a copy, so the callback tested here is the one called. Joining
    // before the return keeps the captured references valid.
    if (const Callback callback = GetEngineSwitches().*slot)
        std::thread([&] { result = callback(arguments...); }).join();
    return result;
}

record::AddressBytes BytesOf(const Address& address)
{
    // IPv4 goes in as a number in host byte order, IPv6 as sixteen bytes in network order.
    record::AddressBytes bytes{};
    if (address.ipv6)
        std::ranges::copy(address.bytes, bytes.ipv6);
    else
        bytes.ipv4 = address.Ipv4();
    return bytes;
}

record::Connection RecordOf(const Connection& connection)
{
    const ConnectionEnds ends = EndsOf(connection);
    // ICMP has no ports: the source port becomes 0, and the destination port packs the type in the
    // low byte and the code in the high one. Type 3 with code 1 gives 0x0103.
    const bool icmp = IsIcmp(connection.protocol);
    return {ends.source.ipv6 ? ETHER_TYPE_IPV6 : ETHER_TYPE_IPV4,
            BytesOf(ends.source),
            BytesOf(ends.destination),
            connection.protocol,
            icmp ? uint16_t() : connection.sourcePort,
            icmp ? MAKEWORD(connection.sourcePort, connection.destinationPort) : connection.destinationPort};
}

// The fields that events and application decisions have in common.
template <class Record>
Record RecordAbout(const Connection& connection)
{
    Record about{};
    about.connection = RecordOf(connection);
    about.direction = connection.inbound ? record::EVENT_INBOUND : record::EVENT_OUTBOUND;
    // The conversion may write at most MAX_PATH characters, so the extra element stays zero and
    // ends the text.
    wchar_t program[MAX_PATH + 1] = {};
    MultiByteToWideChar(CP_ACP, 0, connection.program.c_str(), -1, program, MAX_PATH);
    memcpy(about.program, program, sizeof program);
    return about;
}

} // namespace

Verdict Connect(const Connection& connection)
{
    const Verdict verdict = Judge(connection);
    if (!verdict.rule)
        return verdict;

    const record::Access& access = reinterpret_cast<const record::Rule*>(verdict.rule->record.data())->access;
    // Kind 3 becomes the bit value 4 and kind 8 becomes 128. A kind outside 1 to 8 gives 0, which
    // no event mask matches.
    const uint32_t type =
        access.eventKind >= 1 && access.eventKind <= LAST_EVENT_KIND ? 1u << (access.eventKind - 1) : 0;
    // The callback's result is dropped; the verdict stands as Judge gave it.
    if (access.reported && (GetEngineSwitches().eventMask & type))
        RaiseFirewallEvent({type, access.eventIndex, verdict.rule->message, verdict.allowed}, connection);
    return verdict;
}

std::optional<int> RaiseFirewallEvent(const FirewallEvent& event, const Connection& connection)
{
    auto raw = RecordAbout<record::Event>(connection);
    raw.type = event.type;
    raw.subType = event.subType;
    // RecordAbout stored the program as wide characters, and this flag says so.
    raw.programIsWide = 1;
    raw.accepted = event.accepted;
    CopyText(raw.message, event.message);
    return RaiseRawFirewallEvent(&raw);
}

std::optional<int> RaiseRawFirewallEvent(void* record)
{
    return Raise(&EngineSwitches::onFirewall, 0u, static_cast<SXAR_JOV_ENGINE_EVENT*>(record));
}

std::optional<int> RaiseIntrusion(uint16_t kind, const Connection& connection)
{
    const record::Connection raw = RecordOf(connection);
    return Raise(&EngineSwitches::onIntrusion, 0u, 0u, kind, reinterpret_cast<const SXAR_JOV_CONNECTION*>(&raw));
}

std::optional<int> RaiseNetworkVirus(const std::string& name, const Connection& connection)
{
    // A name that fills the field has no terminator.
    char message[64] = {};
    // At most 64 characters are copied; a shorter name is followed by zeros.
    name.copy(message, sizeof message);
    const record::Connection raw = RecordOf(connection);
    return Raise(&EngineSwitches::onVirus, 0u, 0u, message, reinterpret_cast<const SXAR_JOV_CONNECTION*>(&raw));
}

std::optional<int> RaiseApplicationDecision(uint16_t set, uint16_t index, const Connection& connection)
{
    auto decision = RecordAbout<record::ApplicationDecision>(connection);
    decision.set = set;
    decision.index = index;
    return Raise(&EngineSwitches::onApplication, 0u, reinterpret_cast<const SXAR_JOV_APF_EVENT*>(&decision));
}

std::optional<int> RaiseAdapterChange()
{
    return Raise(&EngineSwitches::onAdapterChange);
}

std::optional<int> RaiseAddressChange()
{
    return Raise(&EngineSwitches::onAddressChange);
}

std::optional<int> RaiseLocationChange()
{
    return Raise(&EngineSwitches::onLocationChange);
}

} // namespace standin
