// XarJovCommon.dll: the client's library for profile sets, policies and packs. JOV results are 0 for success.
//
// Fetched and added exceptions live in one "policy space" for the whole process, until JOVFreePolicySpace.
#pragma once

#include <cstdint>

struct SXAR_JOV_NIC_GATEWAY;
using JovProfileSet = struct JovProfileSetData*;
using JovPack = struct JovPackData*;

inline constexpr int JOV_ERR_INVALID_PARAMETER = 0x10000006;
inline constexpr int JOV_ERR_POLICYID_NOTFOUND = 0x10010003;

// Answers of JOVGetAppFilterSetting.
inline constexpr int JOV_ERR_APP_KEY_NOT_OPENED = -40251;
inline constexpr int JOV_ERR_APP_VALUE_NOT_READ = -40252;
inline constexpr int JOV_ERR_NO_APPLICATION = -40253;

inline constexpr uint32_t JOV_APP_KIND_REGISTRY = 2;
inline constexpr uint32_t JOV_CLIENT_STATUS_ZERO = 0x1000000;
inline constexpr uint32_t JOV_CLIENT_STATUS_NONZERO = 0x2000000;

enum JovLocationMode : uint32_t
{
    JOV_LOCATION_IN_OFFICE = 1,
    JOV_LOCATION_OUT_OF_OFFICE = 2,
    JOV_LOCATION_CURRENT = 3,
};

// What the library's outputs need, in bytes for a policy's texts and in elements otherwise.
inline constexpr int JOV_POLICY_TEXT_BYTES = 260;
inline constexpr int JOV_EXCEPTION_NAME_SIZE = 128;
inline constexpr int JOV_EXCEPTION_MAX_PORTS = 32;
inline constexpr int JOV_EXCEPTION_ADDRESS_SIZE = 66;
inline constexpr int JOV_EXCEPTION_APPLICATION_SIZE = 260;

// The note that a policy was changed on the client. Only the library reads it.
struct JovModifiedMark
{
    uint8_t bytes[20];
};

struct JovPolicyHeader
{
    uint32_t policyId;
    uint16_t securityLevel;
    uint16_t reserved;
};
static_assert(sizeof(JovPolicyHeader) == 8);

// Asked for each file of a pack: 1 extracts it, 0 skips it.
using JovExtractCallback = uint8_t (*)(const char* fileName, const char* folder, int phase, void* parameter);

extern "C" {
int JOVOpenProfileSetFileA(const char* path, JovProfileSet* profileSet);
int JOVGetProfilePolicyIDExW(const wchar_t* address, const wchar_t* domainId, const wchar_t* clientId,
                             uint32_t platformId, const wchar_t* userName, const wchar_t* adapterDescription,
                             uint32_t clientStatus, const SXAR_JOV_NIC_GATEWAY* gateway, uint32_t* policyId,
                             uint32_t* profileIndex, JovProfileSet profileSet, uint32_t locationMode);
int JOVGetProfilePolicyIDExA(const char* address, const char* domainId, const char* clientId, uint32_t platformId,
                             const char* userName, const char* adapterDescription, uint32_t clientStatus,
                             const SXAR_JOV_NIC_GATEWAY* gateway, uint32_t* policyId, uint32_t* profileIndex,
                             JovProfileSet profileSet, uint32_t locationMode);
int JOVGetProfilePrivilege(uint32_t profileIndex, uint32_t* privilege, JovProfileSet profileSet);
int JOVFreeProfileSet(JovProfileSet profileSet, uint32_t reserved);

// Nonzero when a profile is bound to a user name.
int JOVHasUIDBindedProfileA(const char* path);

int JOVGetGeneralInformationOfPolicyA(const char* folder, uint32_t policyId, char* version, char* name,
                                      char* description, char* modifiedBy, uint16_t* locallyModified,
                                      uint16_t* securityLevel, uint16_t* enableIds, uint16_t* enableJov,
                                      uint16_t* enableAlert, uint16_t* flags, uint16_t* reserved);
int JOVGetGeneralInformationOfPolicyW(const char* folder, uint32_t policyId, wchar_t* version, wchar_t* name,
                                      wchar_t* description, wchar_t* modifiedBy, uint16_t* locallyModified,
                                      uint16_t* securityLevel, uint16_t* enableIds, uint16_t* enableJov,
                                      uint16_t* enableAlert, uint16_t* flags, uint16_t* reserved);
int JOVResolvePolicyId(const char* fileName, uint32_t* policyId);

// Without a buffer, only the count.
int JOVGetAllModifiedInformation(const char* folder, uint32_t kind, uint32_t* count, JovModifiedMark* marks);
int JOVSetAllModifiedInformation(const char* folder, uint32_t count, const JovModifiedMark* marks);

int JOVFetchAllExceptionsFromPolicyFile(const char* folder, uint32_t policyId, int* count);

// `position` counts from 1.
int JOVFetchAExceptionW(int position, uint32_t* first, wchar_t* name, uint16_t* action, uint32_t* directions,
                        int16_t* protocol, uint16_t* portType, int16_t* portCount, uint16_t* ports,
                        int16_t* addressType, wchar_t* address1, wchar_t* address2, uint32_t* applicationKind,
                        wchar_t* application, uint16_t* prefixLength);
int JOVAddExceptionW(uint32_t first, const wchar_t* name, uint16_t action, uint32_t directions, int16_t protocol,
                     uint16_t portType, int16_t portCount, const uint16_t* ports, int16_t addressType,
                     const wchar_t* address1, const wchar_t* address2, uint32_t applicationKind,
                     const wchar_t* application, uint16_t prefixLength, int* exceptionId);

// Writes the policy, with the added exceptions.
int JOVFlushPolicyContentW(const char* folder, const JovPolicyHeader* header, uint32_t reserved, const wchar_t* name,
                           const wchar_t* description, uint16_t securityLevel, uint16_t enableIds, uint16_t enableJov,
                           uint16_t enableAlert, uint16_t flags);
int JOVFreePolicySpace();

int JOVGetAppFilterSetting(const wchar_t* application, uint32_t applicationKind, wchar_t* path, uint32_t size);
int JOVGetDriverVersion(const char* path, uint32_t* major, uint32_t* minor, uint32_t* build);
int JOVGetLastPatternFile(const char* folder, const char* mask, char* fileName, uint32_t size);

// The pack functions answer nonzero for success.
int fpkExtract(const char* packPath, const char* folder, JovExtractCallback callback, void* parameter);
JovPack fpkCreate();
int fpkAppend(JovPack pack, const char* filePath);
int fpkMake(JovPack pack, const char* packPath);
void fpkDestroy(JovPack pack);
}
