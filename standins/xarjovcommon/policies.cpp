#include "common/file_system.h"
#include "common/locks.h"
#include "common/text.h"
#include "companions/xarjovcommon.h"
#include "standins/policyfiles/policy.h"
#include "standins/probe/probe.h"
#include "standins/xarjovcommon/load.h"

#include <array>
#include <cstring>

using namespace standin;

namespace
{

// The policy space.
CCriticalSectionLocker g_lock;
std::vector<PolicyException> g_fetched;
std::vector<PolicyException> g_added;

std::string PathOf(const char* folder, uint32_t policyId)
{
    return WithTrailingBackslash(folder) + PolicyFileName(policyId);
}

int Load(const char* folder, uint32_t policyId, Policy& policy)
{
    return LoadFile(PathOf(folder, policyId), ParsePolicy, policy, JOV_ERR_POLICYID_NOTFOUND);
}

int Save(const char* folder, uint32_t policyId, const Policy& policy)
{
    return WriteWholeFile(PathOf(folder, policyId), FormatPolicy(policy)) ? 0 : JOV_ERR_FILE;
}

// Outputs that are not wanted may be null.
template <class Number>
void Give(Number* output, std::type_identity_t<Number> value)
{
    if (output)
        *output = value;
}

void Give(char* output, size_t capacity, const std::string& text)
{
    if (output)
        CopyText(output, capacity, text);
}

void Give(wchar_t* output, size_t capacity, const std::string& text)
{
    if (output)
        output[MultiByteToWideChar(CP_ACP, 0, text.data(), std::min(text.size(), capacity - 1), output, capacity - 1)] =
            0;
}

template <class Char>
int GetGeneralInformation(const char* folder, uint32_t policyId, const std::array<Char*, 4>& texts,
                          const std::array<uint16_t*, 7>& numbers)
{
    Policy policy;
    if (const int result = Load(folder, policyId, policy); result != 0)
        return result;

    const std::string ownTexts[] = {policy.version, policy.name, policy.description, policy.modifiedBy};
    const uint16_t ownNumbers[] = {policy.modified, policy.level, policy.ids, policy.firewall,
                                   policy.alert,    policy.flags, 0};
    for (size_t i = 0; i < texts.size(); ++i)
        Give(texts[i], JOV_POLICY_TEXT_BYTES / sizeof(Char), ownTexts[i]);
    for (size_t i = 0; i < numbers.size(); ++i)
        Give(numbers[i], ownNumbers[i]);
    return 0;
}

} // namespace

int JOVGetGeneralInformationOfPolicyA(const char* folder, uint32_t policyId, char* version, char* name,
                                      char* description, char* modifiedBy, uint16_t* locallyModified,
                                      uint16_t* securityLevel, uint16_t* enableIds, uint16_t* enableJov,
                                      uint16_t* enableAlert, uint16_t* flags, uint16_t* reserved)
{
    STANDIN_CALL(policyId);
    return GetGeneralInformation<char>(
        folder, policyId, {version, name, description, modifiedBy},
        {locallyModified, securityLevel, enableIds, enableJov, enableAlert, flags, reserved});
}

int JOVGetGeneralInformationOfPolicyW(const char* folder, uint32_t policyId, wchar_t* version, wchar_t* name,
                                      wchar_t* description, wchar_t* modifiedBy, uint16_t* locallyModified,
                                      uint16_t* securityLevel, uint16_t* enableIds, uint16_t* enableJov,
                                      uint16_t* enableAlert, uint16_t* flags, uint16_t* reserved)
{
    STANDIN_CALL(policyId);
    return GetGeneralInformation<wchar_t>(
        folder, policyId, {version, name, description, modifiedBy},
        {locallyModified, securityLevel, enableIds, enableJov, enableAlert, flags, reserved});
}

int JOVResolvePolicyId(const char* fileName, uint32_t* policyId)
{
    STANDIN_CALL(fileName);
    const auto id = PolicyIdOf(FileNameOf(fileName));
    if (id)
        *policyId = *id;
    return id ? 0 : JOV_ERR_INVALID_PARAMETER;
}

// A mark begins with the policy's id.
int JOVGetAllModifiedInformation(const char* folder, uint32_t kind, uint32_t* count, JovModifiedMark* marks)
{
    STANDIN_CALL(kind);
    const uint32_t capacity = std::exchange(*count, 0);
    for (const std::string& name : ListFiles(WithTrailingBackslash(folder) + "*").value_or(std::vector<std::string>()))
    {
        const auto id = PolicyIdOf(name);
        Policy policy;
        if (!id || Load(folder, *id, policy) != 0 || !policy.modified)
            continue;
        if (marks && *count == capacity)
            return JOV_ERR_INVALID_PARAMETER;
        if (marks)
            memcpy(&(marks[*count] = {}), &*id, sizeof *id);
        ++*count;
    }
    return 0;
}

int JOVSetAllModifiedInformation(const char* folder, uint32_t count, const JovModifiedMark* marks)
{
    STANDIN_CALL(count);
    for (const JovModifiedMark& mark : std::span(marks, count))
    {
        uint32_t id;
        memcpy(&id, &mark, sizeof id);
        Policy policy;
        if (Load(folder, id, policy) != 0 || std::exchange(policy.modified, 1))
            continue;
        if (const int result = Save(folder, id, policy); result != 0)
            return result;
    }
    return 0;
}

int JOVFetchAllExceptionsFromPolicyFile(const char* folder, uint32_t policyId, int* count)
{
    STANDIN_CALL(policyId);
    Policy policy;
    const int result = Load(folder, policyId, policy);
    const std::lock_guard lock(g_lock);
    g_fetched = std::move(policy.exceptions);
    *count = g_fetched.size();
    return result;
}

int JOVFetchAExceptionW(int position, uint32_t* first, wchar_t* name, uint16_t* action, uint32_t* directions,
                        int16_t* protocol, uint16_t* portType, int16_t* portCount, uint16_t* ports,
                        int16_t* addressType, wchar_t* address1, wchar_t* address2, uint32_t* applicationKind,
                        wchar_t* application, uint16_t* prefixLength)
{
    STANDIN_CALL(position);
    const std::lock_guard lock(g_lock);
    if (position < 1 || std::cmp_greater(position, g_fetched.size()))
        return JOV_ERR_INVALID_PARAMETER;

    const PolicyException& exception = g_fetched[position - 1];
    Give(first, exception.tag);
    Give(name, JOV_EXCEPTION_NAME_SIZE, exception.name);
    Give(action, exception.action);
    Give(directions, exception.directions);
    Give(protocol, exception.protocol);
    Give(portType, exception.portType);
    Give(portCount, exception.portCount);
    std::ranges::copy(exception.ports, ports);
    Give(addressType, exception.addressType);
    Give(address1, JOV_EXCEPTION_ADDRESS_SIZE, exception.address1);
    Give(address2, JOV_EXCEPTION_ADDRESS_SIZE, exception.address2);
    Give(applicationKind, exception.programKind);
    Give(application, JOV_EXCEPTION_APPLICATION_SIZE, exception.program);
    Give(prefixLength, exception.prefixLength);
    return 0;
}

int JOVAddExceptionW(uint32_t first, const wchar_t* name, uint16_t action, uint32_t directions, int16_t protocol,
                     uint16_t portType, int16_t portCount, const uint16_t* ports, int16_t addressType,
                     const wchar_t* address1, const wchar_t* address2, uint32_t applicationKind,
                     const wchar_t* application, uint16_t prefixLength, int* exceptionId)
{
    STANDIN_CALL(first, name, action, directions, protocol, portType, portCount, addressType, address1, address2,
                 applicationKind, application, prefixLength);
    if (portCount < 0 || portCount > JOV_EXCEPTION_MAX_PORTS)
        return JOV_ERR_INVALID_PARAMETER;

    const std::lock_guard lock(g_lock);
    g_added.push_back({first, Narrow(name), action, directions, protocol, portType, portCount,
                       std::vector(ports, ports + portCount), addressType, Narrow(address1), Narrow(address2),
                       prefixLength, applicationKind, Narrow(application)});
    *exceptionId = g_added.size();
    return 0;
}

// The added exceptions follow those that the policy has, and it counts as changed on the client.
int JOVFlushPolicyContentW(const char* folder, const JovPolicyHeader* header, uint32_t, const wchar_t* name,
                           const wchar_t* description, uint16_t securityLevel, uint16_t enableIds, uint16_t enableJov,
                           uint16_t enableAlert, uint16_t flags)
{
    STANDIN_CALL(header->policyId, name, description, securityLevel, enableIds, enableJov, enableAlert, flags);
    Policy policy;
    Load(folder, header->policyId, policy);
    policy.name = Narrow(name);
    policy.description = Narrow(description);
    policy.modified = 1;
    policy.level = securityLevel;
    policy.ids = enableIds;
    policy.firewall = enableJov;
    policy.alert = enableAlert;
    policy.flags = flags;

    const std::lock_guard lock(g_lock);
    std::ranges::copy(g_added, std::back_inserter(policy.exceptions));
    return Save(folder, header->policyId, policy);
}

// Frees also when it is made to fail, so that nothing reaches the next test.
int JOVFreePolicySpace()
{
    const std::optional<int> setResult = Enter(__func__);
    const std::lock_guard lock(g_lock);
    g_fetched.clear();
    g_added.clear();
    return setResult.value_or(0);
}
