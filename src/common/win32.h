// The Windows headers, in the order they insist on. Include this before any other of them.
#pragma once

#include <winsock2.h>

#include <windows.h>
#include <ws2tcpip.h>

// GetProcAddress into a typed slot; false when the module lacks the export.
template <class Function>
bool FindExport(HMODULE module, const char* name, Function*& slot)
{
    slot = reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return slot != nullptr;
}
