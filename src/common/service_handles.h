// A Windows service, opened together with the service manager.
#pragma once

#include "common/unique_resource.h"

#include <optional>

// When either handle stays empty, the last error tells why.
struct ServiceHandles
{
    // Only the manager, for opening several services in turn.
    ServiceHandles() : manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}

    explicit ServiceHandles(const char* name, DWORD access = SERVICE_ALL_ACCESS) : ServiceHandles()
    {
        Open(name, access);
    }

    void Open(const char* name, DWORD access = SERVICE_ALL_ACCESS)
    {
        service.Reset(manager ? OpenServiceA(manager.Get(), name, access) : nullptr);
    }

    explicit operator bool() const { return static_cast<bool>(service); }

    std::optional<SERVICE_STATUS> QueryStatus() const
    {
        SERVICE_STATUS status;
        return QueryServiceStatus(service.Get(), &status) ? std::optional(status) : std::nullopt;
    }

    // Does not wait for the service to stop.
    bool RequestStop() const
    {
        SERVICE_STATUS status;
        return ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
    }

    UniqueService manager;
    UniqueService service;
};
