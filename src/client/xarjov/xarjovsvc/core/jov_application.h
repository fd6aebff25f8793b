// The main road: from the delivered policies to the engine's active rule sets.
#pragma once

#include "common/locks.h"

inline constexpr DWORD APPLY_MUTEX_WAIT_MS = 5000;

// The apply mutex, which lets one application run at a time. Test the object: the wait can fail.
class CXarJovApplyLock : CNonCopyable
{
public:
    explicit CXarJovApplyLock(DWORD timeoutMs = APPLY_MUTEX_WAIT_MS);
    ~CXarJovApplyLock() override;

    explicit operator bool() const { return IsMutexWon(m_waitResult); }
    DWORD GetWaitResult() const { return m_waitResult; }

private:
    DWORD m_waitResult;
};

struct JovApplicationResult
{
    int update; // of jov_UpdateProfile
    int apply;  // of jov_ApplyProfile
};

// Takes in a waiting pack, applies the policies and cuts connections. The caller holds the apply mutex.
JovApplicationResult jov_RunApplication(bool bShowAlert);

// The same with the mutex taken here: jov_ApplyProfile's result, or 0 when the mutex was not won.
int jov_SignalApplyProfile();

// The rule sets, then outbreak prevention or quarantine, then Wi-Fi and wired blocking.
int jov_ApplyProfile(bool bNoRetryIP, bool bNoSetMacAddr);

// Applies the policies again when a rule table was cut short for a new policy that then did not come.
// Call it after giving up the apply mutex or the new-policy flag: whoever is last finds the work to do.
void jov_CompleteCutShortApplication();
