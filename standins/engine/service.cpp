// The engine's service: a real one in the service manager, or a pretended one that costs nothing.
#include "standins/engine/model.h"

namespace standin
{

namespace
{

constexpr wchar_t SERVICE_NAME[] = L"YxJov";
constexpr DWORD PATIENCE_MS = 30000;

UniqueService OpenManager()
{
    return UniqueService(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
}

UniqueService OpenEngineService()
{
    return UniqueService(OpenServiceW(OpenManager().Get(), SERVICE_NAME, SERVICE_ALL_ACCESS));
}

DWORD StateOf(const UniqueService& service)
{
    SERVICE_STATUS status;
    return service && QueryServiceStatus(service.Get(), &status) ? status.dwCurrentState : SERVICE_STOPPED;
}

DWORD SettledStateOf(const UniqueService& service)
{
    for (const DWORD start = GetTickCount();; Sleep(5))
    {
        const DWORD state = StateOf(service);
        if (state == SERVICE_RUNNING || state == SERVICE_STOPPED || GetTickCount() - start > PATIENCE_MS)
            return state;
    }
}

void SetRunning(Engine& engine, bool running)
{
    if (!running)
        engine.memory.reset();
    else if (!engine.memory)
        engine.memory.emplace();
}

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
    const UniqueService service = OpenEngineService();
    SERVICE_STATUS status;
    if (on)
        StartServiceW(service.Get(), 0, nullptr);
    else
        ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
    SetRunning(*engine, SettledStateOf(service) == SERVICE_RUNNING);
    return engine->memory.has_value() == on ? 0 : ENGINE_SERVICE_FAILED;
}

} // namespace

void PretendEngineRunning()
{
    const LockedEngine engine;
    if (engine->service == ServiceKind::REAL)
        RemoveEngineService();
    engine->service = ServiceKind::PRETENDED;
    engine->pretendedInstalled = true;
    SetRunning(*engine, true);
}

bool IsEngineInstalled()
{
    const LockedEngine engine;
    return engine->service == ServiceKind::PRETENDED ? engine->pretendedInstalled : bool(OpenEngineService());
}

bool IsEngineRunning()
{
    const LockedEngine engine;
    if (engine->service != ServiceKind::PRETENDED)
        SetRunning(*engine, StateOf(OpenEngineService()) == SERVICE_RUNNING);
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
    const UniqueService service(CreateServiceW(OpenManager().Get(), SERVICE_NAME, displayName, SERVICE_ALL_ACCESS,
                                               SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                               SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, program, nullptr, nullptr,
                                               nullptr, nullptr, nullptr));
    if (!service)
        return IsEngineInstalled() ? 0 : ENGINE_SERVICE_FAILED;
    SERVICE_DESCRIPTIONW text{const_cast<wchar_t*>(description)};
    ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &text);
    return 0;
}

int RemoveEngineService()
{
    const LockedEngine engine;
    if (const int result = StopEngineService(); result != 0)
        return result;
    if (engine->service == ServiceKind::PRETENDED)
    {
        engine->pretendedInstalled = false;
        return 0;
    }
    if (!DeleteService(OpenEngineService().Get()))
        return ENGINE_SERVICE_FAILED;

    // The entry stays until the service's process has gone.
    for (const DWORD start = GetTickCount(); IsEngineInstalled() && GetTickCount() - start < PATIENCE_MS / 10;)
        Sleep(5);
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

} // namespace standin
