#include "core/jov_callbackgate.h"

#include <atomic>

namespace
{

constexpr DWORD DRAIN_POLL_MS = 10;

// A callback may be applying a policy, with child processes. One that takes longer than this is hung.
constexpr DWORD MAX_DRAIN_MS = 30000;

constinit std::atomic<bool> g_bGateOpen = false;
constinit std::atomic<int> g_nCallbacksInside = 0;

} // namespace

void jov_OpenCallbackGate()
{
    g_bGateOpen = true;
}

void jov_CloseCallbackGate()
{
    g_bGateOpen = false;
    for (DWORD waited = 0; g_nCallbacksInside != 0 && waited < MAX_DRAIN_MS; waited += DRAIN_POLL_MS)
        Sleep(DRAIN_POLL_MS);
}

bool jov_EnterCallbackGate()
{
    // Counted first: either the closer sees this callback, or this callback sees the closed gate.
    ++g_nCallbacksInside;
    if (g_bGateOpen)
        return true;
    jov_LeaveCallbackGate();
    return false;
}

void jov_LeaveCallbackGate()
{
    --g_nCallbacksInside;
}
