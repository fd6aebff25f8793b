// The stand-in firewall engine as tests and the host see it. It keeps rule sets in memory, judges described
// connections by them and raises the callbacks; it filters no real packets. YxJovApi.dll is its other face.
// It is a library of its own, so that what it holds outlives an unloaded YxJovApi.dll.
#pragma once

#include "companions/yxjovapi.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin
{

// The stand-in's own result codes.
inline constexpr int ENGINE_NOT_RUNNING = -10003;     // from every call that needs a context, and yxJovInitialize
inline constexpr int ENGINE_UNKNOWN_CONTEXT = -10004; // one that the engine does not hold (below)
inline constexpr int ENGINE_BAD_ARGUMENT = -10005;
inline constexpr int ENGINE_NO_SUCH_RULE = -10006; // or no such rule set
inline constexpr int ENGINE_NOT_INSTALLED = -10009;
inline constexpr int ENGINE_SERVICE_FAILED = -10010;

// Back to a machine without the engine: removes the service that yxJovSrvInstall made, and forgets everything.
void ResetEngine();

// The yxJovSrv functions install, start, stop and remove a real service, which takes a second or two. After this
// call the engine is installed and running, and they leave the service manager alone until the next reset.
void PretendEngineRunning();

// The context that a call names has to be one that the running engine issued and still holds. The context 0 stands
// for a caller that has none: it passes only while no context issued through the loaded YxJovApi.dll is held, and
// never for yxJovFinalize or the service protection, which the module calls only with a context of its own. Calls
// that need no running engine take a held context or 0 likewise; yxJovGetVersionEx takes no context.
std::vector<YxJovContext> OpenContexts(); // those that the running engine holds

// Each registration and release of a callback that reached the running engine, in order, with the context that it
// named. A stopped engine forgets them with the rest.
struct CallbackCall
{
    std::string function;
    YxJovContext context;
    bool registers; // false: it takes the callback back
    int result;
};
std::vector<CallbackCall> CallbackCalls();

// What the engine was told. A stopped engine forgets all of it, and its rule sets.
struct EngineSwitches
{
    bool filtering;
    uint32_t idsBits;
    bool virusScan;
    std::string patternFile; // the one that is loaded
    bool quarantine;
    uint32_t protectionBits;
    uint32_t appFilterTimeout;
    int openContexts;

    // Finalising the last context also drops these.
    uint32_t eventMask;
    YxJovFwCallback onFirewall;
    YxJovIdsCallback onIntrusion;
    YxJovPymCallback onVirus;
    YxJovApfCallback onApplication;
    YxJovChangeCallback onAdapterChange;
    YxJovChangeCallback onAddressChange;
    YxJovChangeCallback onLocationChange;
};
EngineSwitches GetEngineSwitches();
bool IsEngineRunning();

// The engine's service stops and starts again by itself, as after a crash and the service manager's recovery. Like
// every stop, it forgets all that it held, the contexts among them. 0, or the code of the stop or the start.
int RestartEngine();

// What the engine reports.
struct EngineVersion
{
    uint16_t major;
    uint16_t minor;
    uint16_t build;
};
void SetEngineVersion(EngineVersion version); // yxJovGetVersion
void SetTdiVersion(EngineVersion version);    // yxJovGetVersionEx
void SetQuarantineSupported(bool supported);  // it is, at first

struct EngineAdapter
{
    std::array<uint8_t, 6> mac;
    std::string mask = "255.255.255.0";
    uint32_t interfaceType = 6;
    std::string gateway = "0.0.0.0";
    std::array<uint8_t, 6> gatewayMac = {};
};
void SetEngineAdapters(const std::vector<EngineAdapter>& adapters); // in place of the machine's own

// One rule in words. Addresses read "any", "192.0.2.1", "!192.0.2.1", "a-b", "a/mask" or "a/length".
struct EngineRule
{
    uint16_t set;
    uint16_t index;
    std::string direction; // in, out, both
    std::string family;    // any, ipv4, ipv6
    std::string protocol;  // any, tcp, udp, tcp+udp, icmp, icmpv6, or protocol-N for the IP protocol N
    std::string source;
    std::string sourcePorts; // any, 137, 80,443,8000-8080
    std::string destination;
    std::string destinationPorts;
    std::string program; // a path, "PATH (sha1)" when its hash counts too, "sha1:" and the hash, or empty
    std::string action;  // allow, block, quarantine, no-scan (a network-virus exception), action-N
    std::string name;
    std::string message; // of its event; empty when it reports none
    uint16_t eventIndex;
    std::string record; // the 2845 bytes as they came

    // Such as "20003 in ipv4 tcp any > 192.0.2.10 port 80,443 block". Ports that are "any" are left out.
    std::string Text() const;
};

std::string ProtocolName(uint32_t protocol);

std::vector<uint16_t> RuleSets(); // all that exist
std::vector<uint16_t> ActiveRuleSets();
std::vector<EngineRule> RulesOf(uint16_t set); // by index
std::vector<EngineRule> ActiveRules();         // in the order in which they are consulted
std::vector<EngineRule> VirusScanExceptions(); // those given to yxJovPymAddExceptRule
size_t CountActiveRules();

inline constexpr char LOCAL_IPV4[] = "192.0.2.10";
inline constexpr char LOCAL_IPV6[] = "2001:db8::10";

struct Connection
{
    bool inbound;
    uint8_t protocol; // IPPROTO_...
    std::string remote;
    std::string local;
    uint16_t sourcePort;      // for ICMP the type
    uint16_t destinationPort; // for ICMP the code
    std::string program;
};

// Reads "in|out tcp|udp|icmp|icmpv6|NUMBER REMOTE [PORT] [local=ADDRESS] [sport=PORT] [program=PATH]", such as
// "in tcp 198.51.100.7 445". PORT is the destination port, for ICMP "TYPE" or "TYPE/CODE". The local address is
// the one above of the remote's family, and the program's path runs to the end of the text.
std::optional<Connection> ParseConnection(const std::string& text);

// The first matching rule decides: sets in the order of activation, rules by index. Without one, or with
// filtering off, the connection passes. Actions 6 and 7 are passed over; every other but 1 blocks.
// A rule's source is the end that opens the connection. Only 0xFFFFFFFF is every protocol and 0x10000 TCP and
// UDP; any other protocol is the IP protocol of that number, so 0 matches none of TCP, UDP and ICMP. An empty
// port list means "any". A program that is matched by its hash must hash as the rule says: to the builder's hash,
// or, where the rule names a path, as that file did when the rule was added.
struct Verdict
{
    bool allowed;
    std::optional<EngineRule> rule;
};
Verdict Judge(const Connection& connection);

// The same, and reports the connection when its rule and the event mask ask for that.
// A rule's event kind n becomes the event type 1 << (n - 1).
Verdict Connect(const Connection& connection);

// Each of these calls its callback on a thread of its own, whatever the event mask, and waits for it.
// They return its result, or nothing when none is registered.
struct FirewallEvent
{
    uint32_t type;
    uint16_t subType = 0;
    std::string message = {};
    bool accepted = false;
};
std::optional<int> RaiseFirewallEvent(const FirewallEvent& event, const Connection& connection = {});
std::optional<int> RaiseRawFirewallEvent(void* record); // 731 bytes, or null
std::optional<int> RaiseIntrusion(uint16_t kind, const Connection& connection);
std::optional<int> RaiseNetworkVirus(const std::string& name, const Connection& connection);
std::optional<int> RaiseApplicationDecision(uint16_t set, uint16_t index, const Connection& connection);
std::optional<int> RaiseAdapterChange();
std::optional<int> RaiseAddressChange();
std::optional<int> RaiseLocationChange();

} // namespace standin
