#include "engine/jov_enginebinding.h"

#include "client/libstdmisutils/smu_issuercheckedload.h"
#include "common/debug_log.h"
#include "common/seam.h"
#include "engine/jov_xarjovrixadapter.h"

namespace
{

constexpr char ENGINE_LIBRARY[] = "YxJovApi.dll";
constexpr DWORD CALLS_END_WAIT_MS = 5000;

constexpr EngineSlots NO_SLOTS;

struct Binding
{
    HMODULE module = nullptr; // not an owner: a static destructor must not free a library
    std::shared_ptr<const EngineSlots> slots;
    std::shared_ptr<UniqueHandle> slotsReleased; // signalled when their last holder lets go
};

CXarJovLock g_bindingLock;
Binding g_binding;

Binding Bind(HMODULE module)
{
    auto* slots = new EngineSlots;
#define YXJOV_FIND(name, parameters) FindExport(module, #name, slots->name.function);
    YXJOV_ENTRY_POINTS(YXJOV_FIND)
#undef YXJOV_FIND

    auto released = std::make_shared<UniqueHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const auto release = [released](const EngineSlots* unused) {
        delete unused;
        SetEvent(released->Get());
    };
    return {module, {slots, release}, released};
}

// The wait is bounded because a caller may have been terminated inside the engine, and never lets go.
DWORD FreeAfterLastCall(Binding binding)
{
    const std::weak_ptr holders = std::exchange(binding.slots, nullptr);
    if (!holders.expired())
        g_seam.WaitForSingleObject(binding.slotsReleased->Get(), CALLS_END_WAIT_MS);
    if (!holders.expired())
        return ERROR_BUSY;
    return FreeLibrary(binding.module) ? ERROR_SUCCESS : GetLastError();
}

Binding TakeBinding()
{
    const std::lock_guard lock(g_bindingLock);
    return std::exchange(g_binding, {});
}

} // namespace

EngineApi::EngineApi()
{
    const std::lock_guard lock(g_bindingLock);
    m_slots = g_binding.slots;
}

const EngineSlots& EngineApi::operator*() const
{
    return m_slots ? *m_slots : NO_SLOTS;
}

DWORD CXarJovRixAdapter::LoadQelApi()
{
    const std::lock_guard lock(g_bindingLock);
    if (g_binding.module)
    {
        XAR_LOG(LOG_I, "%s - QEL API library has already loaded.", __func__);
        return ERROR_SUCCESS;
    }

    const std::string path = jov_ClientPath(ENGINE_LIBRARY);
    const HMODULE module = LoadLibraryWithIssuerCheckA(MAKER_NAME, path.c_str());
    if (!module)
    {
        const DWORD error = GetLastError();
        XAR_LOG(LOG_F, "%s - fail to load QEL JOV API library, file = %s, error = %d", __func__, path, error);
        return error;
    }

    g_binding = Bind(module);
    XAR_LOG(LOG_I, "%s - Load QEL JOV API success.", __func__);
    return ERROR_SUCCESS;
}

DWORD CXarJovRixAdapter::LoadQelApiOnDemand()
{
    const std::lock_guard lock(g_bindingLock);
    return g_binding.module ? ERROR_SUCCESS : LoadQelApi();
}

DWORD CXarJovRixAdapter::UnloadQelApi()
{
    Binding binding = TakeBinding();
    const DWORD error = binding.module ? FreeAfterLastCall(std::move(binding)) : ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        XAR_LOG(LOG_E, "%s - fail to free QEL API library, error = %d", __func__, error);
    XAR_LOG(LOG_I, "%s - unload QEL API, dwRet= %d", __func__, error);
    return error;
}
