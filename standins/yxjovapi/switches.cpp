// The entry points for contexts, switches and callbacks.
#include "common/file_system.h"
#include "standins/yxjovapi/entry_points.h"

#include <algorithm>
#include <set>

using namespace standin;

namespace
{

// The contexts issued through this load of the library. Unloading it finalises none of them.
std::set<YxJovContext> g_issuedHere;

template <class Field, class Value>
int Set(YxJovContext context, Field EngineSwitches::*field, Value value, ZeroContext zero = ZeroContext::PASSES)
{
    return WithMemory(
        context, [&](EngineMemory& memory) { memory.switches.*field = value; }, zero);
}

template <class Field>
int Get(YxJovContext context, Field EngineSwitches::*field, uint32_t* value, ZeroContext zero = ZeroContext::PASSES)
{
    return WithMemory(
        context, [&](EngineMemory& memory) { *value = memory.switches.*field; }, zero);
}

// Each registration and release is recorded with the context that it named.
template <class Callback>
int Recorded(const char* function, YxJovContext context, Callback callback, int result)
{
    if (const LockedEngine engine; engine->memory)
        engine->memory->callbackCalls.push_back({function, context, callback != nullptr, result});
    return result;
}

template <class Callback>
int Register(const char* function, YxJovContext context, Callback EngineSwitches::*slot, Callback callback)
{
    return Recorded(function, context, callback, Set(context, slot, callback));
}

void DropCallbacks(EngineSwitches& switches)
{
    switches.eventMask = 0;
    switches.onFirewall = nullptr;
    switches.onIntrusion = nullptr;
    switches.onVirus = nullptr;
    switches.onApplication = nullptr;
    switches.onAdapterChange = switches.onAddressChange = switches.onLocationChange = nullptr;
}

} // namespace

int CheckContext(const Engine& engine, YxJovContext context, ZeroContext zero)
{
    const auto held = [&](YxJovContext one) { return engine.memory && engine.memory->contexts.contains(one); };
    if (context != 0)
        return held(context) ? 0 : ENGINE_UNKNOWN_CONTEXT;
    if (zero == ZeroContext::REFUSED || std::ranges::any_of(g_issuedHere, held))
        return ENGINE_UNKNOWN_CONTEXT;
    return 0;
}

int yxJovInitialize(YxJovContext* context)
{
    STANDIN_CALL();
    const LockedEngine engine;
    if (!IsEngineRunning())
        return ENGINE_NOT_RUNNING;
    *context = ++engine->lastContext;
    engine->memory->contexts.insert(*context);
    g_issuedHere.insert(*context);
    return 0;
}

int yxJovFinalize(YxJovContext context)
{
    STANDIN_CALL();
    return WithMemory(
        context,
        [&](EngineMemory& memory) {
            memory.contexts.erase(context);
            g_issuedHere.erase(context);
            if (memory.contexts.empty())
                DropCallbacks(memory.switches);
        },
        ZeroContext::REFUSED);
}

int yxJovFwEnable(YxJovContext context, uint32_t on)
{
    STANDIN_CALL(on);
    return Set(context, &EngineSwitches::filtering, on);
}

int yxJovFwIsEnabled(YxJovContext context, uint32_t* on)
{
    STANDIN_CALL();
    return Get(context, &EngineSwitches::filtering, on);
}

int yxJovIdsSetState(YxJovContext context, uint32_t bits)
{
    STANDIN_CALL(bits);
    return Set(context, &EngineSwitches::idsBits, bits);
}

int yxJovPymEnable(YxJovContext context, uint32_t on)
{
    STANDIN_CALL(on);
    return Set(context, &EngineSwitches::virusScan, on);
}

int yxJovPymIsEnabled(YxJovContext context, uint32_t* on)
{
    STANDIN_CALL();
    return Get(context, &EngineSwitches::virusScan, on);
}

int yxJovPymLoadPattern(YxJovContext context, const wchar_t* file)
{
    STANDIN_CALL(file);
    if (!PathExists(Narrow(file)))
        return YXJOV_ERR_FILE_NOT_FOUND;
    return Set(context, &EngineSwitches::patternFile, Narrow(file));
}

int yxJovPymUnloadPattern(YxJovContext context)
{
    STANDIN_CALL();
    return Set(context, &EngineSwitches::patternFile, "");
}

int yxJovApfInitialize(YxJovContext context, uint32_t timeoutSeconds, uint32_t)
{
    STANDIN_CALL(timeoutSeconds);
    return Set(context, &EngineSwitches::appFilterTimeout, timeoutSeconds);
}

int yxJovGetSrvProtection(YxJovContext context, uint32_t* bits)
{
    STANDIN_CALL();
    return Get(context, &EngineSwitches::protectionBits, bits, ZeroContext::REFUSED);
}

int yxJovSetSrvProtection(YxJovContext context, uint32_t bits)
{
    STANDIN_CALL(bits);
    return Set(context, &EngineSwitches::protectionBits, bits, ZeroContext::REFUSED);
}

int yxJovFwQuarantineSetEnable(YxJovContext context, uint32_t on)
{
    STANDIN_CALL(on);
    return Set(context, &EngineSwitches::quarantine, on);
}

int yxJovFwQuarantineIsEnable(YxJovContext context, uint32_t* on)
{
    STANDIN_CALL();
    return Get(context, &EngineSwitches::quarantine, on);
}

int yxJovFwSetEvent(YxJovContext context, uint32_t mask, YxJovFwCallback callback, uint32_t)
{
    STANDIN_CALL(mask);
    return Recorded(__func__, context, callback, WithMemory(context, [&](EngineMemory& memory) {
                        memory.switches.eventMask = mask;
                        memory.switches.onFirewall = callback;
                    }));
}

int yxJovNicEnableEvent(YxJovContext context, YxJovChangeCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Register(__func__, context, &EngineSwitches::onAdapterChange, callback);
}

int yxJovIpcEnableEvent(YxJovContext context, YxJovChangeCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Register(__func__, context, &EngineSwitches::onAddressChange, callback);
}

int yxJovLocEnableEvent(YxJovContext context, YxJovChangeCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Register(__func__, context, &EngineSwitches::onLocationChange, callback);
}

int yxJovIdsEnableEvent(YxJovContext context, YxJovIdsCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Register(__func__, context, &EngineSwitches::onIntrusion, callback);
}

int yxJovPymEnableEvent(YxJovContext context, YxJovPymCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Register(__func__, context, &EngineSwitches::onVirus, callback);
}

int yxJovApfEnableEvent(YxJovContext context, YxJovApfCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Register(__func__, context, &EngineSwitches::onApplication, callback);
}
