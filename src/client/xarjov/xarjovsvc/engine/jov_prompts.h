// What the installation and the update share with the prompts and the resource lock.
#pragma once

#include "common/unique_resource.h"
#include "engine/jov_xarjovrixadapter.h"

// In the JOV key: 1 from a fresh driver installation until the user was asked to restart IIS.
inline constexpr char RIX_NEW_INSTALLED_VALUE[] = "RIXNewInstalled";

// PromptReboot was called since Windows started.
bool IsRebootPending();

// Leaves both outputs alone unless both can be read.
bool GetIisVersion(DWORD& major, DWORD& minor);

// The request that suits the client's self-protection as it is now.
IpcCommand ChooseLockCommand();

// The client's files and keys stay unprotected for as long as the returned guard lives.
inline auto UnlockResources()
{
    CXarJovRixAdapter::NotifyLockResource(false);
    return ScopeExit([] { CXarJovRixAdapter::NotifyLockResource(true); });
}

// The same with one given request for both messages.
inline auto UnlockResources(const IpcCommand& command)
{
    jov_SendIpc(command, BytesOf(uint32_t{0}));
    return ScopeExit([command] { jov_SendIpc(command, BytesOf(uint32_t{1})); });
}
