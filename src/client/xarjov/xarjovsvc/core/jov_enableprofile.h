// Builds one rule table over all local addresses, hands it to the engine and reports the new state.
#pragma once

#include <cstddef>
#include <cstdint>

// What the client's listener passes on to the server.
struct SXAR_JOV_POLICY_STATE
{
    uint32_t dwPolicyID;
    uint16_t wJOVStatus;
    uint16_t wIDSStatus;
};
static_assert(sizeof(SXAR_JOV_POLICY_STATE) == 8 && offsetof(SXAR_JOV_POLICY_STATE, wIDSStatus) == 6);

// The result of switching the engine. Without `bResetRules` the new rules replace the old ones index by index.
int jov_EnableProfile(bool bResetRules, bool bBlockTrustZone);
