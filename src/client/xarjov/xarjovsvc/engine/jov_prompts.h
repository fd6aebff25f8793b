// What the installation and the update share with the prompts and the resource lock.
#pragma once

#include "engine/jov_xarjovrixadapter.h"

#include <optional>

// In the JOV key: 1 from a fresh driver installation until the user was asked to restart IIS.
inline constexpr char RIX_NEW_INSTALLED_VALUE[] = "RIXNewInstalled";

// PromptReboot was called since Windows started.
bool IsRebootPending();

// Leaves both outputs alone unless both can be read.
bool GetIisVersion(DWORD& major, DWORD& minor);

// The request that suits the client's self-protection as it is now.
IpcCommand ChooseLockCommand();

// The client's files and keys stay unprotected for as long as a guard lives. Guards nest, also across threads:
// the first lifts the protection and the last puts it back, so that nothing is locked again while files still change.
class CResourceUnlock
{
public:
    // Without a request, each message asks anew which one suits the client's self-protection.
    explicit CResourceUnlock(std::optional<IpcCommand> command = std::nullopt);
    ~CResourceUnlock();
    CResourceUnlock(const CResourceUnlock&) = delete;
    CResourceUnlock& operator=(const CResourceUnlock&) = delete;
};
