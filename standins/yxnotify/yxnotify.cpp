// The entries go to the probe, not to the Windows event log.
#include "companions/yxnotify.h"

#include "standins/probe/probe.h"

int InitDefaultEventSource(const char* source, uint32_t options)
{
    STANDIN_CALL(source, options);
    return 0;
}

int OpenEventSource(const char* server, const char* source, uint32_t* handle)
{
    constexpr uint32_t THE_ONLY_SOURCE = 7;

    *handle = 0;
    STANDIN_CALL(server, source);
    *handle = THE_ONLY_SOURCE;
    return 0;
}

int CloseEventSource(uint32_t handle)
{
    STANDIN_CALL(handle);
    return 0;
}

int ReportEventLogEx(uint32_t handle, uint32_t type, uint32_t category, uint32_t eventId, const char* message,
                     uint32_t reserved)
{
    STANDIN_CALL(handle, type, category, eventId, message, reserved);
    return 0;
}

extern "C" int ReportEventLog()
{
    STANDIN_CALL();
    return 0;
}
