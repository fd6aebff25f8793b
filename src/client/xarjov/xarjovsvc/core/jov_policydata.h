// Changes that the host pushes into one policy: a security level and exceptions.
#pragma once

#include "companions/xarjovcommon.h"

#include <cstddef>

// A block is a JovPolicyHeader and any number of these.
struct JovExceptionRecord
{
    uint16_t first;
    wchar_t name[JOV_EXCEPTION_NAME_SIZE];
    uint16_t action;
    uint16_t directions;
    uint16_t portCount;
    uint16_t portType;
    int16_t protocol;
    uint16_t ports[JOV_EXCEPTION_MAX_PORTS];
    int16_t addressType;
    wchar_t address1[JOV_EXCEPTION_ADDRESS_SIZE - 1];
    wchar_t address2[JOV_EXCEPTION_ADDRESS_SIZE];
    uint32_t applicationKind;
    wchar_t application[JOV_EXCEPTION_APPLICATION_SIZE];
    uint16_t prefixLength;
    uint16_t padding;
};
static_assert(sizeof(JovExceptionRecord) == 1124 && offsetof(JovExceptionRecord, action) == 258 &&
              offsetof(JovExceptionRecord, ports) == 268 && offsetof(JovExceptionRecord, address1) == 334 &&
              offsetof(JovExceptionRecord, address2) == 464 && offsetof(JovExceptionRecord, applicationKind) == 596 &&
              offsetof(JovExceptionRecord, prefixLength) == 1120);

// Stops a running application early, writes the block into its policy and applies the policies again.
// False when the policy is as it was.
bool jov_SetAllPolicyInfo(const void* block, uint32_t size);

// Only the writing: 0, R_JOV_FAILED for a block that is none or a policy that cannot be read, or the policy
// library's code.
int jov_ModifyPolicyDataW(const void* block, uint32_t size);
