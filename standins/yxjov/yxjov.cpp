// The engine's service: it runs until it is told to stop. The rules live in the process that loads YxJovApi.dll.
#include "common/win32.h"

namespace
{

wchar_t g_name[] = L"YxJov";
SERVICE_STATUS_HANDLE g_status;

void Report(DWORD state)
{
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0u};
    SetServiceStatus(g_status, &status);
}

void WINAPI OnControl(DWORD control)
{
    if (control == SERVICE_CONTROL_STOP)
        Report(SERVICE_STOPPED);
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    g_status = RegisterServiceCtrlHandlerW(g_name, OnControl);
    Report(SERVICE_RUNNING);
}

} // namespace

int main()
{
    const SERVICE_TABLE_ENTRYW services[] = {{g_name, ServiceMain}, {}};
    return StartServiceCtrlDispatcherW(services) ? 0 : 1;
}
