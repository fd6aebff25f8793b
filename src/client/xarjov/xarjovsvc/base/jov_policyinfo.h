// The general information of one policy in the policy folder.
#pragma once

#include <cstdint>

enum JovSecurityLevel : uint16_t
{
    JOV_LEVEL_HIGH = 1,   // blocks both directions
    JOV_LEVEL_MEDIUM = 2, // blocks incoming traffic
    JOV_LEVEL_LOW = 3,    // blocks nothing
};

struct JovPolicyInfo
{
    uint16_t locallyModified = 0;
    uint16_t securityLevel = JOV_LEVEL_LOW;
    uint16_t enableIds = 0;
    uint16_t enableJov = 0;
    uint16_t enableAlert = 0;
    uint16_t flags = 0;
};

// The policy library's result.
int jov_ReadPolicyInfo(uint32_t policyId, JovPolicyInfo& info);
