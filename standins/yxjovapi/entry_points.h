// What the entry points have in common. The probe shows their arguments without the context and the outputs.
#pragma once

#include "standins/engine/model.h"
#include "standins/probe/probe.h"

#define DECLARE_ENTRY_POINT(name, parameters) extern "C" int name parameters;
YXJOV_ENTRY_POINTS(DECLARE_ENTRY_POINT)

// Whether a call takes the context 0 from a caller that holds none (engine_control.h).
enum class ZeroContext
{
    PASSES,
    REFUSED,
};

// 0, or ENGINE_UNKNOWN_CONTEXT for a context that the call may not name now. Under the engine's lock.
int CheckContext(const standin::Engine& engine, YxJovContext context, ZeroContext zero = ZeroContext::PASSES);

// Runs `action` on the memory of the running engine. An action that returns nothing cannot fail.
template <class Action>
int WithMemory(YxJovContext context, Action action, ZeroContext zero = ZeroContext::PASSES)
{
    const standin::LockedEngine engine;
    if (!engine->memory)
        return standin::ENGINE_NOT_RUNNING;
    if (const int refused = CheckContext(*engine, context, zero))
        return refused;

    if constexpr (std::is_void_v<decltype(action(*engine->memory))>)
        return action(*engine->memory), 0;
    else
        return action(*engine->memory);
}

// The two-step list query: without a buffer only the count; with one, `count` comes in as its capacity.
template <class Item>
int GiveList(const std::vector<Item>& items, Item* buffer, uint32_t* count)
{
    if (!count)
        return standin::ENGINE_BAD_ARGUMENT;
    const uint32_t capacity = std::exchange(*count, items.size());
    if (!buffer)
        return 0;
    if (capacity < items.size())
        return standin::ENGINE_BAD_ARGUMENT;
    std::copy(items.begin(), items.end(), buffer);
    return 0;
}
