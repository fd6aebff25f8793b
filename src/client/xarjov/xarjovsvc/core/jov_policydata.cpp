#include "core/jov_policydata.h"

#include "base/jov_result.h"
#include "base/jov_state.h"
#include "common/debug_log.h"
#include "core/jov_application.h"
#include "core/jov_rulefiles.h"

#include <algorithm>

namespace
{

template <size_t N>
const wchar_t* Terminated(wchar_t (&text)[N])
{
    text[N - 1] = L'\0';
    return text;
}

int AddException(const std::byte* bytes)
{
    JovExceptionRecord record;
    memcpy(&record, bytes, sizeof record);
    const auto portCount = static_cast<int16_t>(std::min<int>(record.portCount, JOV_EXCEPTION_MAX_PORTS));

    int id = 0;
    const int result = JOVAddExceptionW(
        record.first, Terminated(record.name), record.action, record.directions, record.protocol, record.portType,
        portCount, record.ports, record.addressType, Terminated(record.address1), Terminated(record.address2),
        record.applicationKind, Terminated(record.application), record.prefixLength, &id);
    XAR_LOG(LOG_DEBUG, "jov_ModifyPolicyDataW(...) add an exception rule, nExceptionID = %d, dwRet = %d", id, result);
    return result;
}

// Writes the policy with the header's level and the added exceptions. Its texts and switches stay, so a policy
// whose texts and switches cannot be read is not written at all: it would lose its name and change its level.
int WritePolicy(const JovPolicyHeader& header)
{
    using Text = wchar_t[JOV_POLICY_TEXT_BYTES / sizeof(wchar_t)];
    Text version = {}, name = {}, description = {}, modifiedBy = {};
    uint16_t locallyModified = 0, oldLevel = 0, reserved = 0;
    uint16_t enableIds = 1, enableJov = 1, enableAlert = 1, flags = 0;
    if (const int result = JOVGetGeneralInformationOfPolicyW(g_szJovPath, header.policyId, version, name, description,
                                                             modifiedBy, &locallyModified, &oldLevel, &enableIds,
                                                             &enableJov, &enableAlert, &flags, &reserved))
    {
        XAR_LOG(LOG_FATAL, "jov_ModifyPolicyDataW(...) fail to get policy information, dwRet = %d", result);
        return R_JOV_FAILED;
    }

    const int result = JOVFlushPolicyContentW(g_szJovPath, &header, 0, Terminated(name), Terminated(description),
                                              header.securityLevel, enableIds, enableJov, enableAlert, flags);
    if (result != 0)
        XAR_LOG(LOG_FATAL, "jov_ModifyPolicyDataW(...) fail to write the policy, dwRet = %d", result);
    return result;
}

int AddAndWrite(const std::byte* block, uint32_t size)
{
    JovPolicyHeader header;
    memcpy(&header, block, sizeof header);
    for (size_t offset = sizeof header; offset < size; offset += sizeof(JovExceptionRecord))
    {
        if (const int result = AddException(block + offset))
            return result;
    }
    return WritePolicy(header);
}

} // namespace

int jov_ModifyPolicyDataW(const void* block, uint32_t size)
{
    if (!block || size < sizeof(JovPolicyHeader) || (size - sizeof(JovPolicyHeader)) % sizeof(JovExceptionRecord) != 0)
    {
        XAR_LOG(LOG_FATAL, "jov_ModifyPolicyDataW(...) data size (%d) is invalid.", size);
        return R_JOV_FAILED;
    }

    // The library has one policy space, which a rule table uses too.
    const std::lock_guard lock(g_ruleBuildLock);
    const int result = AddAndWrite(static_cast<const std::byte*>(block), size);
    const int released = JOVFreePolicySpace();
    return result != 0 ? result : released;
}

bool jov_SetAllPolicyInfo(const void* block, uint32_t size)
{
    bool written = false;
    {
        ++g_nNewPolicyComing;
        const ScopeExit arrived([] { --g_nNewPolicyComing; });
        // Written, the policy would have to be applied. Refused, it can be pushed again without doubling its
        // exceptions.
        jov_WithApplyMutex([&] { written = jov_AreRuleFilesFree() && jov_ModifyPolicyDataW(block, size) == 0; });
    }

    if (written)
        jov_SignalApplyProfile();
    else
        jov_CompleteCutShortApplication();
    return written;
}
