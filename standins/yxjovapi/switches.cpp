// The entry points for contexts, switches and callbacks.
#include "common/file_system.h"
#include "standins/yxjovapi/entry_points.h"

using namespace standin;

namespace
{

template <class Field, class Value>
int Set(YxJovContext context, Field EngineSwitches::*field, Value value)
{
    return WithMemory(context, [&](EngineMemory& memory) { memory.switches.*field = value; });
}

template <class Field>
int Get(YxJovContext context, Field EngineSwitches::*field, uint32_t* value)
{
    return WithMemory(context, [&](EngineMemory& memory) { *value = memory.switches.*field; });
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

int yxJovInitialize(YxJovContext* context)
{
    STANDIN_CALL();
    const LockedEngine engine;
    if (!IsEngineRunning())
        return ENGINE_NOT_RUNNING;
    *context = ++engine->lastContext;
    engine->memory->contexts.insert(*context);
    return 0;
}

int yxJovFinalize(YxJovContext context)
{
    STANDIN_CALL();
    return WithMemory(context, [&](EngineMemory& memory) {
        memory.contexts.erase(context);
        if (memory.contexts.empty())
            DropCallbacks(memory.switches);
    });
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
    return Get(context, &EngineSwitches::protectionBits, bits);
}

int yxJovSetSrvProtection(YxJovContext context, uint32_t bits)
{
    STANDIN_CALL(bits);
    return Set(context, &EngineSwitches::protectionBits, bits);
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
    return WithMemory(context, [&](EngineMemory& memory) {
        memory.switches.eventMask = mask;
        memory.switches.onFirewall = callback;
    });
}

int yxJovNicEnableEvent(YxJovContext context, YxJovChangeCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Set(context, &EngineSwitches::onAdapterChange, callback);
}

int yxJovIpcEnableEvent(YxJovContext context, YxJovChangeCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Set(context, &EngineSwitches::onAddressChange, callback);
}

int yxJovLocEnableEvent(YxJovContext context, YxJovChangeCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Set(context, &EngineSwitches::onLocationChange, callback);
}

int yxJovIdsEnableEvent(YxJovContext context, YxJovIdsCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Set(context, &EngineSwitches::onIntrusion, callback);
}

int yxJovPymEnableEvent(YxJovContext context, YxJovPymCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Set(context, &EngineSwitches::onVirus, callback);
}

int yxJovApfEnableEvent(YxJovContext context, YxJovApfCallback callback, uint32_t)
{
    STANDIN_CALL(callback != nullptr);
    return Set(context, &EngineSwitches::onApplication, callback);
}
