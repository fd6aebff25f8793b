// Which policy the profile set assigns to a local address.
#pragma once

#include "base/jov_clientinfo.h"
#include "companions/xarjovcommon.h"
#include "network/jov_localaddresses.h"

// Stores `policyId` and the privilege in `entry` and in the address list, whatever the result.
// A failed selection leaves `policyId` as it was and gives no privilege.
int jov_GetPolicy(const char* profileSetPath, JovLocalAddress& entry, const XarServerClientInfo& client,
                  uint32_t& policyId, JovLocationMode mode);
