#include "standins/tool/idle_service.h"

#include "common/file_system.h"
#include "common/service_handles.h"
#include "standins/tool/tool_control.h"

namespace
{

constexpr DWORD POLL_MS = 5;
constexpr DWORD PATIENCE_MS = 30000;

std::string g_name;
SERVICE_STATUS_HANDLE g_statusHandle;
UniqueHandle g_stopRequested;

template <class Condition>
bool WaitUntil(Condition condition)
{
    for (const DWORD start = GetTickCount(); GetTickCount() - start < PATIENCE_MS; Sleep(POLL_MS))
    {
        if (condition())
            return true;
    }
    return false;
}

bool WaitForState(const ServiceHandles& handles, DWORD state)
{
    return WaitUntil([&] { return handles.QueryStatus().value_or(SERVICE_STATUS{}).dwCurrentState == state; });
}

void Report(DWORD state)
{
    SERVICE_STATUS status{.dwServiceType = SERVICE_WIN32_OWN_PROCESS,
                          .dwCurrentState = state,
                          .dwControlsAccepted = state == SERVICE_RUNNING ? DWORD{SERVICE_ACCEPT_STOP} : 0};
    SetServiceStatus(g_statusHandle, &status);
}

void WINAPI OnControl(DWORD control)
{
    if (control != SERVICE_CONTROL_STOP)
        return;
    Report(SERVICE_STOP_PENDING);
    SetEvent(g_stopRequested.Get());
}

void WINAPI ServiceMain(DWORD, char**)
{
    g_statusHandle = RegisterServiceCtrlHandlerA(g_name.c_str(), OnControl);
    Report(SERVICE_RUNNING);
    WaitForSingleObject(g_stopRequested.Get(), INFINITE);

    const std::string script = GetHostFolder() + standin::TOOL_SCRIPT;
    while (GetPrivateProfileIntA(g_name.c_str(), "Stuck", 0, script.c_str()))
        Sleep(POLL_MS);
    Report(SERVICE_STOPPED);
}

ServiceHandles AddService(const std::string& name)
{
    ServiceHandles handles(name.c_str());
    if (!handles)
    {
        const std::string command = '"' + GetHostFolder() + "StandinTool.exe\" " + standin::RUN_AS_SERVICE + ' ' + name;
        handles.service.Reset(CreateServiceA(handles.manager.Get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                             SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                             command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    return handles;
}

} // namespace

bool standin::AddIdleService(const std::string& name)
{
    return static_cast<bool>(AddService(name));
}

bool standin::StartIdleService(const std::string& name)
{
    const ServiceHandles handles = AddService(name);
    return handles &&
           (StartServiceA(handles.service.Get(), 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) &&
           WaitForState(handles, SERVICE_RUNNING);
}

bool standin::RemoveIdleService(const std::string& name)
{
    if (const ServiceHandles handles(name.c_str()); handles)
    {
        handles.RequestStop();
        WaitForState(handles, SERVICE_STOPPED);
        DeleteService(handles.service.Get());
    }
    return WaitUntil([&] { return !ServiceHandles(name.c_str()); });
}

bool standin::RunIdleService(const std::string& name)
{
    g_name = name;
    g_stopRequested.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const SERVICE_TABLE_ENTRYA services[] = {{g_name.data(), ServiceMain}, {}};
    return StartServiceCtrlDispatcherA(services);
}
