// The inside of the stand-in engine, shared by its two faces: YxJovApi.dll and engine_control.h.
#pragma once

#include "common/locks.h"
#include "standins/common/address.h"
#include "standins/engine/engine_control.h"
#include "standins/engine/records.h"

#include <array>
#include <map>
#include <set>

namespace standin
{

using Digest = std::array<uint8_t, 20>;
std::optional<Digest> DigestOfFile(const std::string& path); // SHA-1; nothing when it cannot be read

// A rule as it came, and what the engine took from it then. A rule that matches its program by hash and names
// it by path holds the hash that the program's file had when the rule arrived; one whose file could not be read
// matches no program.
struct HeldRule
{
    explicit HeldRule(const record::Rule& rule);

    record::Rule record;
    std::optional<Digest> programDigest;
};
using RuleSet = std::map<uint16_t, HeldRule>;

// What lives only as long as the engine's service runs.
struct EngineMemory
{
    EngineSwitches switches = {};
    std::set<YxJovContext> contexts;
    std::map<uint16_t, RuleSet> sets;
    std::vector<uint16_t> activeSets;
    RuleSet virusExceptions;
    std::vector<CallbackCall> callbackCalls;
};

enum class ServiceKind
{
    NONE,
    REAL,
    PRETENDED,
};

struct Engine
{
    ServiceKind service = ServiceKind::NONE;
    bool pretendedInstalled = false;
    std::optional<EngineMemory> memory; // while it runs

    // Neither comes back after a restart, so that a stale one is refused.
    YxJovContext lastContext = 0;
    uint16_t lastSet = 0;

    EngineVersion version = {1, 0, 1000};
    EngineVersion tdiVersion = {1, 0, 1000};
    bool quarantineSupported = true;
    std::optional<std::vector<EngineAdapter>> adapters;
};

// The one engine, locked for as long as this lives.
class LockedEngine
{
public:
    LockedEngine();
    Engine* operator->() const { return m_engine; }
    Engine& operator*() const { return *m_engine; }

private:
    CAutoCriticalSectionLocker m_guard;
    Engine* m_engine;
};

int InstallEngineService(const wchar_t* program, const wchar_t* displayName, const wchar_t* description);
int RemoveEngineService();
int StartEngineService();
int StopEngineService();
bool IsEngineInstalled();

// The readings that the matcher and the rule listing share. Nothing: a form that the engine does not know.
std::optional<AddressRange> RangeOf(const record::Addresses& addresses);
std::optional<std::string> PortTextOf(const record::Ports& ports);
bool IsInverted(const record::Ports& ports);
EngineRule DescribeRule(uint16_t set, uint16_t index, const record::Rule& rule);

struct ConnectionEnds
{
    Address source;
    Address destination;
};
ConnectionEnds EndsOf(const Connection& connection);
bool IsIcmp(uint32_t protocol);

} // namespace standin
