// yxnotify.dll: writes to the Windows event log under the client's event sources. Loaded at run time.
// It also exports ReportEventLog, which the module requires but never calls.
#pragma once

#include <cstdint>

extern "C" {
int InitDefaultEventSource(const char* source, uint32_t options);

// A null server is this machine. The handle is 0 when no source was opened.
int OpenEventSource(const char* server, const char* source, uint32_t* handle);
int CloseEventSource(uint32_t handle);

int ReportEventLogEx(uint32_t handle, uint32_t type, uint32_t category, uint32_t eventId, const char* message,
                     uint32_t reserved);
}
