// The entry points for rules and rule sets.
#include "standins/yxjovapi/entry_points.h"

using namespace standin;

namespace
{

const record::Rule& RecordOf(const SXAR_JOV_RULE* rule)
{
    return *reinterpret_cast<const record::Rule*>(rule);
}

template <class Action>
int WithSet(YxJovContext context, uint16_t set, Action action)
{
    return WithMemory(context, [&](EngineMemory& memory) {
        const auto found = memory.sets.find(set);
        return found != memory.sets.end() && action(found->second) ? 0 : ENGINE_NO_SUCH_RULE;
    });
}

template <class Action>
int WithRule(YxJovContext context, uint16_t set, uint16_t index, Action action)
{
    return WithSet(context, set, [&](RuleSet& rules) {
        const auto found = rules.find(index);
        if (found != rules.end())
            action(found->second);
        return found != rules.end();
    });
}

std::string ListOf(const uint16_t* sets, uint32_t count)
{
    std::string list;
    for (uint32_t i = 0; i < count; ++i)
        list += (i == 0 ? "" : ", ") + std::to_string(sets[i]);
    return list;
}

} // namespace

int yxJovRulAddRuleSet(YxJovContext context, SXAR_JOV_RULESET* header)
{
    STANDIN_CALL();
    const LockedEngine engine;
    return WithMemory(context, [&](EngineMemory& memory) {
        if (memory.sets.size() == UINT16_MAX)
            return ENGINE_BAD_ARGUMENT;
        while (++engine->lastSet == 0 || !memory.sets.try_emplace(engine->lastSet).second)
            continue;
        reinterpret_cast<record::RuleSetHeader*>(header)->index = engine->lastSet;
        return 0;
    });
}

int yxJovRulDeleteRuleSet(YxJovContext context, uint16_t set)
{
    STANDIN_CALL(set);
    return WithMemory(context, [&](EngineMemory& memory) {
        std::erase(memory.activeSets, set);
        return memory.sets.erase(set) ? 0 : ENGINE_NO_SUCH_RULE;
    });
}

int yxJovRulActivateRuleSet(YxJovContext context, const uint16_t* sets, uint32_t count)
{
    STANDIN_CALL(ListOf(sets, count));
    return WithMemory(context, [&](EngineMemory& memory) { memory.activeSets.assign(sets, sets + count); });
}

int yxJovRulGetActiveRuleSet(YxJovContext context, uint16_t* sets, uint32_t* count)
{
    STANDIN_CALL();
    return WithMemory(context, [&](EngineMemory& memory) { return GiveList(memory.activeSets, sets, count); });
}

int yxJovRulAdd(YxJovContext context, uint16_t set, uint16_t index, const SXAR_JOV_RULE* rule)
{
    STANDIN_CALL(set, index);
    return WithSet(context, set, [&](RuleSet& rules) {
        rules.insert_or_assign(rules.end(), index, HeldRule(RecordOf(rule)));
        return true;
    });
}

int yxJovRulEdit(YxJovContext context, uint16_t set, uint16_t index, const SXAR_JOV_RULE* rule)
{
    STANDIN_CALL(set, index);
    return WithRule(context, set, index, [&](HeldRule& held) { held = HeldRule(RecordOf(rule)); });
}

int yxJovRulGet(YxJovContext context, uint16_t set, uint16_t index, SXAR_JOV_RULE* rule)
{
    STANDIN_CALL(set, index);
    return WithRule(context, set, index,
                    [&](const HeldRule& held) { *reinterpret_cast<record::Rule*>(rule) = held.record; });
}

int yxJovRulDelete(YxJovContext context, uint16_t set, uint16_t index, uint32_t)
{
    STANDIN_CALL(set, index);
    return WithSet(context, set, [&](RuleSet& rules) { return rules.erase(index) != 0; });
}

int yxJovPymAddExceptRule(YxJovContext context, uint32_t index, const SXAR_JOV_RULE* rule)
{
    STANDIN_CALL(index);
    return WithMemory(context, [&](EngineMemory& memory) {
        memory.virusExceptions.insert_or_assign(index, HeldRule(RecordOf(rule)));
    });
}
