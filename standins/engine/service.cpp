// The engine's service: a real one in the service manager, or a pretended one that costs nothing.
#include "common/service_handles.h"
#include "standins/engine/model.h"

namespace standin
{

namespace
{

// InstallEngineService spells the same name as a wide literal, and the two must stay alike, or the
// service that it creates is not found again.
constexpr char SERVICE_NAME[] = "YxJov";
constexpr DWORD POLL_MS = 5;
constexpr DWORD PATIENCE_MS = 30000;

// A service that cannot be queried counts as stopped, which covers one that does not exist.
DWORD StateOf(const ServiceHandles& handles)
{
    const auto status = handles.QueryStatus();
    return status ? status->dwCurrentState : SERVICE_STOPPED;
}

// Waits out the pending states and gives up after PATIENCE_MS, returning whatever state it then
// sees. The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
// makes 32 ms.
DWORD SettledStateOf(const ServiceHandles& handles)
{
    for (const DWORD start = GetTickCount();; Sleep(POLL_MS))
    {
        const DWORD state = StateOf(handles);
        if (state == SERVICE_RUNNING || state == SERVICE_STOPPED || GetTickCount() - start > PATIENCE_MS)
            return state;
    }
}

// Asking for the state that already holds changes nothing, so a second start keeps contexts and
// rules. Only a stop in between gives the engine fresh memory.
void SetRunning(Engine& engine, bool running)
{
    if (!running)
        engine.memory.reset();
    else if (!engine.memory)
        engine.memory.emplace();
}

// Returns 0 or an ENGINE_ error. The lock is held while the service settles, so other threads that
// want the engine may wait as long as that takes.
int Switch(bool on)
{
    const LockedEngine engine;
    if (!IsEngineInstalled())
        return ENGINE_NOT_INSTALLED;
    if (engine->service == ServiceKind::PRETENDED)
    {
        SetRunning(*engine, on);
        return 0;
    }

    engine->service = ServiceKind::REAL;
    const ServiceHandles handles(SERVICE_NAME);
    // The result of the request is not looked at; the state reached afterwards decides. Starting a
    // service that already runs fails as a call but still ends in SERVICE_RUNNING, and so counts
    // as success.
    if (on)
        StartServiceW(handles.service.Get(), 0, nullptr);
    else
        handles.RequestStop();
    const DWORD state = SettledStateOf(handles);
    SetRunning(*engine, state == SERVICE_RUNNING);
    if (engine->memory.has_value() == on)
        return 0;
    fprintf(stderr, "the stand-in engine's service is in state %lu, not %s\n", state, on ? "running" : "stopped");
    return ENGINE_SERVICE_FAILED;
}

} // namespace

void PretendEngineRunning()
{
    const LockedEngine engine;
    // A real service must be removed while the engine still counts as real, because afterwards
    // every call takes the pretended branch.
    if (engine->service == ServiceKind::REAL)
        RemoveEngineService();
    engine->service = ServiceKind::PRETENDED;
    engine->pretendedInstalled = true;
    SetRunning(*engine, true);
}

bool IsEngineInstalled()
{
    const LockedEngine engine;
    return engine->service == ServiceKind::PRETENDED ? engine->pretendedInstalled : bool(ServiceHandles(SERVICE_NAME));
}

// More than a query: for a service that is not pretended it brings the memory into line with the
// service manager. If the service has ended by itself, its contexts and rules are dropped here.
bool IsEngineRunning()
{
    const LockedEngine engine;
    if (engine->service != ServiceKind::PRETENDED)
        SetRunning(*engine, StateOf(ServiceHandles(SERVICE_NAME)) == SERVICE_RUNNING);
    return engine->memory.has_value();
}

// The service comes out interactive, automatic and with a bare path, all of which the module then corrects.
int InstallEngineService(const wchar_t* program, const wchar_t* displayName, const wchar_t* description)
{
    const LockedEngine engine;
    if (engine->service == ServiceKind::PRETENDED)
    {
        engine->pretendedInstalled = true;
        return 0;
    }

    engine->service = ServiceKind::REAL;
    const ServiceHandles existing(SERVICE_NAME);
    // A service that is already there is left as it is, with its own program, display name and
    // description.
    if (existing)
        return 0;
    const UniqueService service(CreateServiceW(existing.manager.Get(), L"YxJov", displayName, SERVICE_ALL_ACCESS,
                                               SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                               SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, program, nullptr, nullptr,
                                               nullptr, nullptr, nullptr));
    if (!service)
    {
        // A removed service whose entry is still there gives ERROR_SERVICE_MARKED_FOR_DELETE.
        const DWORD error = GetLastError();
        fprintf(stderr, "the stand-in engine cannot create its service: error %lu%s\n", error,
                existing.manager ? "" : " (the service manager did not open)");
        return ENGINE_SERVICE_FAILED;
    }
    // The structure wants a pointer to writable text, but the call only reads it.
    SERVICE_DESCRIPTIONW text{const_cast<wchar_t*>(description)};
    ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &text);
    return 0;
}

int RemoveEngineService()
{
    const LockedEngine engine;
    // An engine that is not installed ends here with ENGINE_NOT_INSTALLED, and a failed stop keeps
    // the service from being deleted.
    if (const int result = StopEngineService(); result != 0)
        return result;
    if (engine->service == ServiceKind::PRETENDED)
    {
        engine->pretendedInstalled = false;
        return 0;
    }
    // The handles are a temporary that closes with this condition. Kept open, they would hold the
    // deleted entry in place and the wait below would run out.
    if (!DeleteService(ServiceHandles(SERVICE_NAME).service.Get()))
    {
        fprintf(stderr, "the stand-in engine cannot delete its service: error %lu\n", GetLastError());
        return ENGINE_SERVICE_FAILED;
    }

    // The entry stays, and keeps the name from a new service, until the service's process and the last
    // handle to it have gone.
    for (const DWORD start = GetTickCount(); IsEngineInstalled(); Sleep(POLL_MS))
    {
        if (GetTickCount() - start > PATIENCE_MS)
        {
            fprintf(stderr, "the stand-in engine's deleted service is still there after %lu ms\n", PATIENCE_MS);
            return ENGINE_SERVICE_FAILED;
        }
    }
    return 0;
}

int StartEngineService()
{
    return Switch(true);
}

int StopEngineService()
{
    return Switch(false);
}

// The lock spans both halves, so no other thread finds the engine stopped in between. The memory
// starts empty, while the last context and set numbers live outside it and go on counting.
int RestartEngine()
{
    const LockedEngine engine;
    if (const int result = StopEngineService(); result != 0)
        return result;
    return StartEngineService();
}

} // namespace standin
