// What the entry points have in common. The probe shows their arguments without the context and the outputs.
#pragma once

#include "standins/engine/model.h"
#include "standins/probe/probe.h"

#define DECLARE_ENTRY_POINT(name, parameters) extern "C" int name parameters;
YXJOV_ENTRY_POINTS(DECLARE_ENTRY_POINT)

// Runs `action` on the memory of the running engine. An action that returns nothing cannot fail.
template <class Action>
int WithMemory(YxJovContext context, Action action)
{
    const standin::LockedEngine engine;
    if (!engine->memory)
        return standin::ENGINE_NOT_RUNNING;
    if (context != 0 && !engine->memory->contexts.contains(context))
        return standin::ENGINE_STALE_CONTEXT;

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
