// How the adapter calls the engine library, which another thread may unload at any time:
//
//     const int result = EngineApi()->yxJovSrvStart();
//
// Keep an EngineApi in a variable to test an entry point first, or to make several calls.
#pragma once

#include "base/jov_result.h"
#include "companions/yxjovapi.h"

#include <memory>

template <class Signature>
struct EngineSlot;

// One entry point. It is empty when the library lacks it or is not loaded; a call then only fails.
template <class... Parameters>
struct EngineSlot<int(Parameters...)>
{
    explicit operator bool() const { return function != nullptr; }

    int operator()(Parameters... arguments) const
    {
        return function ? function(arguments...) : R_JOV_RIX_ENTRY_POINT_MISSING;
    }

    int (*function)(Parameters...) = nullptr;
};

struct EngineSlots
{
#define YXJOV_SLOT(name, parameters) EngineSlot<int parameters> name;
    YXJOV_ENTRY_POINTS(YXJOV_SLOT)
#undef YXJOV_SLOT
};

// The entry points as they are now. It holds no lock, so calls run together and callbacks may call back in.
// UnloadQelApi waits for it to go: do not keep one across an unload.
class EngineApi
{
public:
    EngineApi();

    bool IsLoaded() const { return m_slots != nullptr; }
    const EngineSlots& operator*() const;
    const EngineSlots* operator->() const { return &**this; }

private:
    std::shared_ptr<const EngineSlots> m_slots;
};
