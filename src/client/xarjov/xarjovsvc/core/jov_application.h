// The main road: from the delivered policies to the engine's active rule sets.
#pragma once

#include "common/win32.h"

#include <functional>

// Runs `work` under the apply mutex, which lets one application run at a time. When the mutex is not won
// within five seconds, or the service has never started, nothing runs. Gives the result of the wait.
DWORD jov_WithApplyMutex(const std::function<void()>& work);

struct JovApplicationResult
{
    int update = 0; // of jov_UpdateProfile
    int apply = 0;  // of jov_ApplyProfile
};

// Takes in a waiting pack, applies the policies and cuts connections. The caller holds the apply mutex.
JovApplicationResult jov_RunApplication(bool bShowAlert);

// The same with the mutex taken here: jov_ApplyProfile's result, or 0 when the mutex was not won.
int jov_SignalApplyProfile();

// The rule sets, then outbreak prevention or quarantine, then Wi-Fi and wired blocking.
int jov_ApplyProfile(bool bNoRetryIP, bool bNoSetMacAddr);

// Applies the policies again when a rule table was cut short for a new policy that then did not come.
// Whoever gives up the apply mutex or the new-policy flag, or has built rules without the mutex, calls this.
void jov_CompleteCutShortApplication();
