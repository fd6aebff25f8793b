#include "common/client_keys.h"
#include "common/text.h"
#include "companions/xarjovcommon.h"
#include "standins/policyfiles/profile_set.h"
#include "standins/probe/probe.h"
#include "standins/xarjovcommon/load.h"

#include <memory>

using namespace standin;

struct JovProfileSetData
{
    std::vector<Profile> profiles;
};

namespace
{

struct AdapterBlock
{
    uint32_t interfaceType;
    uint32_t gateway; // host byte order
};

struct Applicant
{
    std::string address;
    std::string domain;
    std::string client;
    uint32_t platform;
    std::string user;
    std::string adapter;
    uint32_t status;
    const SXAR_JOV_NIC_GATEWAY* adapterBlock;
    uint32_t location;
};

uint32_t CurrentLocation()
{
    DWORD location = 0;
    DWORD size = sizeof location;
    RegGetValueA(HKEY_LOCAL_MACHINE, REG_CLIENT_KEY "\\Location Awareness Setting", "CurrentLocation", RRF_RT_REG_DWORD,
                 nullptr, &location, &size);
    return location == JOV_LOCATION_OUT_OF_OFFICE ? JOV_LOCATION_OUT_OF_OFFICE : JOV_LOCATION_IN_OFFICE;
}

bool Holds(const std::optional<std::string>& condition, const std::string& text)
{
    return !condition || EqualsNoCase(*condition, text);
}

bool Holds(const std::optional<uint32_t>& condition, uint32_t number)
{
    return !condition || *condition == number;
}

bool Holds(const std::optional<AddressRange>& condition, const std::optional<Address>& address)
{
    return !condition || (address && condition->Contains(*address));
}

bool Fits(const Profile& profile, const Applicant& applicant)
{
    const auto* block = reinterpret_cast<const AdapterBlock*>(applicant.adapterBlock);
    const std::string withoutScope = applicant.address.substr(0, applicant.address.find('%'));
    return Holds(profile.addresses, Address::Parse(withoutScope)) &&
           Holds(profile.gateways, Address::FromIpv4(block ? block->gateway : 0)) &&
           Holds(profile.domain, applicant.domain) && Holds(profile.client, applicant.client) &&
           Holds(profile.user, applicant.user) && Holds(profile.adapter, applicant.adapter) &&
           Holds(profile.platform, applicant.platform) && Holds(profile.status, applicant.status) &&
           (!profile.location ||
            *profile.location == (applicant.location == JOV_LOCATION_CURRENT ? CurrentLocation() : applicant.location));
}

// Profile indexes count from 1, so that the 0 of a failed selection names none.
int Select(const Applicant& applicant, JovProfileSet profileSet, uint32_t* policyId, uint32_t* profileIndex)
{
    if (!profileSet)
        return JOV_ERR_INVALID_PARAMETER;
    const std::vector<Profile>& profiles = profileSet->profiles;
    const auto found = std::ranges::find_if(profiles, [&](const Profile& profile) { return Fits(profile, applicant); });
    if (found == profiles.end())
        return JOV_ERR_POLICYID_NOTFOUND;
    *policyId = found->policyId;
    *profileIndex = found - profiles.begin() + 1;
    return 0;
}

} // namespace

int JOVOpenProfileSetFileA(const char* path, JovProfileSet* profileSet)
{
    STANDIN_CALL(path);
    auto opened = std::make_unique<JovProfileSetData>();
    const int result = LoadFile(path, ParseProfileSet, opened->profiles, JOV_ERR_FILE);
    if (result == 0)
        *profileSet = opened.release();
    return result;
}

int JOVGetProfilePolicyIDExW(const wchar_t* address, const wchar_t* domainId, const wchar_t* clientId,
                             uint32_t platformId, const wchar_t* userName, const wchar_t* adapterDescription,
                             uint32_t clientStatus, const SXAR_JOV_NIC_GATEWAY* gateway, uint32_t* policyId,
                             uint32_t* profileIndex, JovProfileSet profileSet, uint32_t locationMode)
{
    STANDIN_CALL(address, domainId, clientId, platformId, userName, adapterDescription, clientStatus, locationMode);
    return Select({Narrow(address), Narrow(domainId), Narrow(clientId), platformId, Narrow(userName),
                   Narrow(adapterDescription), clientStatus, gateway, locationMode},
                  profileSet, policyId, profileIndex);
}

int JOVGetProfilePolicyIDExA(const char* address, const char* domainId, const char* clientId, uint32_t platformId,
                             const char* userName, const char* adapterDescription, uint32_t clientStatus,
                             const SXAR_JOV_NIC_GATEWAY* gateway, uint32_t* policyId, uint32_t* profileIndex,
                             JovProfileSet profileSet, uint32_t locationMode)
{
    STANDIN_CALL(address, domainId, clientId, platformId, userName, adapterDescription, clientStatus, locationMode);
    return Select(
        {address, domainId, clientId, platformId, userName, adapterDescription, clientStatus, gateway, locationMode},
        profileSet, policyId, profileIndex);
}

int JOVGetProfilePrivilege(uint32_t profileIndex, uint32_t* privilege, JovProfileSet profileSet)
{
    STANDIN_CALL(profileIndex);
    if (!profileSet || profileIndex == 0 || profileIndex > profileSet->profiles.size())
        return JOV_ERR_INVALID_PARAMETER;
    *privilege = profileSet->profiles[profileIndex - 1].privilege;
    return 0;
}

int JOVFreeProfileSet(JovProfileSet profileSet, uint32_t)
{
    STANDIN_CALL();
    delete profileSet;
    return 0;
}

int JOVHasUIDBindedProfileA(const char* path)
{
    STANDIN_CALL(path);
    std::vector<Profile> profiles;
    LoadFile(path, ParseProfileSet, profiles, JOV_ERR_FILE);
    return std::ranges::any_of(profiles, [](const Profile& profile) { return profile.user.has_value(); });
}
