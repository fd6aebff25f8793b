/*
 * Holds the one engine that the whole process shares, and answers questions about what it holds.
 * Each reader takes the lock, copies what was asked for and hands the copy back, so nothing
 * returned points into the engine. What belongs to a running engine sits in an optional memory,
 * and while that is absent the readers return empty values. The setters write outside that memory,
 * so versions, adapters and quarantine support can be set before the engine starts and outlive a
 * restart.
 */
#include "standins/engine/model.h"

#include <algorithm>

namespace standin
{

namespace
{

// The same thread takes this lock again while it holds it, as ActiveRules does through RulesOf, so
// it has to be re-entrant.
CCriticalSectionLocker g_lock;
Engine g_engine;

// A copy of something that the running engine holds; empty while it is stopped.
template <class Reader>
auto ReadMemory(Reader read)
{
    const LockedEngine engine;
    return engine->memory ? read(*engine->memory) : decltype(read(*engine->memory)){};
}

std::vector<EngineRule> DescribeSet(uint16_t set, const RuleSet& rules)
{
    std::vector<EngineRule> described;
    for (const auto& [index, held] : rules)
        described.push_back(DescribeRule(set, index, held.record));
    return described;
}

} // namespace

LockedEngine::LockedEngine() : m_guard(g_lock), m_engine(&g_engine) {}

void ResetEngine()
{
    const LockedEngine engine;
    // The service has to go before the state is overwritten, because the overwrite also forgets
    // that the service was a real one.
    if (engine->service == ServiceKind::REAL)
        RemoveEngineService();
    *engine = {};
}

EngineSwitches GetEngineSwitches()
{
    return ReadMemory([](const EngineMemory& memory) {
        EngineSwitches switches = memory.switches;
        // The count of open contexts is taken at the moment of reading.
        switches.openContexts = memory.contexts.size();
        return switches;
    });
}

std::vector<YxJovContext> OpenContexts()
{
    return ReadMemory([](const EngineMemory& memory) {
        return std::vector<YxJovContext>(memory.contexts.begin(), memory.contexts.end());
    });
}

std::vector<CallbackCall> CallbackCalls()
{
    return ReadMemory([](const EngineMemory& memory) { return memory.callbackCalls; });
}

void SetEngineVersion(EngineVersion version)
{
    // The temporary lives to the end of the statement, so the assignment happens under the lock.
    LockedEngine()->version = version;
}

void SetTdiVersion(EngineVersion version)
{
    LockedEngine()->tdiVersion = version;
}

void SetQuarantineSupported(bool supported)
{
    LockedEngine()->quarantineSupported = supported;
}

void SetEngineAdapters(const std::vector<EngineAdapter>& adapters)
{
    LockedEngine()->adapters = adapters;
}

std::vector<uint16_t> RuleSets()
{
    return ReadMemory([](const EngineMemory& memory) {
        std::vector<uint16_t> sets;
        for (const auto& [set, rules] : memory.sets)
            sets.push_back(set);
        return sets;
    });
}

std::vector<uint16_t> ActiveRuleSets()
{
    return ReadMemory([](const EngineMemory& memory) { return memory.activeSets; });
}

std::vector<EngineRule> RulesOf(uint16_t set)
{
    return ReadMemory([&](const EngineMemory& memory) {
        return memory.sets.contains(set) ? DescribeSet(set, memory.sets.at(set)) : std::vector<EngineRule>();
    });
}

std::vector<EngineRule> ActiveRules()
{
    // Holding the lock across the nested calls keeps the list of active sets and their rules from
    // the same moment.
    const LockedEngine engine;
    std::vector<EngineRule> rules;
    for (const uint16_t set : ActiveRuleSets())
        std::ranges::move(RulesOf(set), std::back_inserter(rules));
    return rules;
}

std::vector<EngineRule> VirusScanExceptions()
{
    // The exceptions are kept outside the numbered sets, so they are described with 0 as their
    // set.
    return ReadMemory([](const EngineMemory& memory) { return DescribeSet(0, memory.virusExceptions); });
}

size_t CountActiveRules()
{
    return ReadMemory([](const EngineMemory& memory) {
        size_t count = 0;
        for (const uint16_t set : memory.activeSets)
            count += memory.sets.contains(set) ? memory.sets.at(set).size() : 0;
        return count;
    });
}

} // namespace standin
