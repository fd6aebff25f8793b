#include "base/jov_policyinfo.h"

#include "base/jov_state.h"
#include "companions/xarjovcommon.h"

int jov_ReadPolicyInfo(uint32_t policyId, JovPolicyInfo& info)
{
    char texts[4][JOV_POLICY_TEXT_BYTES];
    uint16_t reserved = 0;
    return JOVGetGeneralInformationOfPolicyA(g_szJovPath, policyId, texts[0], texts[1], texts[2], texts[3],
                                             &info.locallyModified, &info.securityLevel, &info.enableIds,
                                             &info.enableJov, &info.enableAlert, &info.flags, &reserved);
}
