// Keeps the engine's callbacks out of a module that is not initialised, or is being taken apart.
#pragma once

#include "common/boundary.h"

void jov_OpenCallbackGate();

// Returns once the callbacks under way have left.
void jov_CloseCallbackGate();

// Call Leave after, and only after, an Enter that answered true.
bool jov_EnterCallbackGate();
void jov_LeaveCallbackGate();

// The frame of every engine callback. Behind a closed gate the event is dropped.
template <class Body>
int jov_RunEngineCallback(const char* name, Body&& body) noexcept
{
    if (!jov_EnterCallbackGate())
        return 0;
    const ScopeExit leave(jov_LeaveCallbackGate);
    return GuardBoundary(name, -1, body);
}
