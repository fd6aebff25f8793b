// YxJovApi.dll: the firewall engine's API, bound at run time. Results are 0 for success.
#pragma once

#include <cstddef>
#include <cstdint>

struct SXAR_JOV_RULE;
struct SXAR_JOV_RULESET;
struct SXAR_JOV_ENGINE_EVENT;
struct SXAR_JOV_CONNECTION;
struct SXAR_JOV_APF_EVENT;

using YxJovContext = uint32_t;

inline constexpr int YXJOV_ERR_TRY_AGAIN = -10002;
inline constexpr int YXJOV_ERR_FILE_NOT_FOUND = -10007;
inline constexpr int YXJOV_ERR_PATH_NOT_FOUND = -10008;

#pragma pack(push, 1)

// What the engine knows of one adapter.
struct YxJovAdapterInfo
{
    uint8_t reserved1[65];
    uint32_t IFtype;
    uint8_t reserved2[133];
    uint32_t SubnetMask; // network byte order
    uint8_t HostMac[6];
    uint32_t DefaultGWIP;
    uint8_t DefaultGWMac[6];
    uint8_t reserved3[91];
};

struct YxJovEngineVersion
{
    uint8_t major;
    uint8_t minor;
    uint16_t build;
    uint8_t reserved[16];
};

// The three numbers are the version of the TDI driver.
struct YxJovVersionEx
{
    uint8_t reserved1[26];
    uint16_t major;
    uint16_t minor;
    uint16_t build;
    uint8_t reserved2[14];
};

#pragma pack(pop)

static_assert(sizeof(YxJovAdapterInfo) == 313 && offsetof(YxJovAdapterInfo, IFtype) == 65 &&
              offsetof(YxJovAdapterInfo, SubnetMask) == 202 && offsetof(YxJovAdapterInfo, HostMac) == 206 &&
              offsetof(YxJovAdapterInfo, DefaultGWIP) == 212 && offsetof(YxJovAdapterInfo, DefaultGWMac) == 216);
static_assert(sizeof(YxJovEngineVersion) == 20 && offsetof(YxJovEngineVersion, build) == 2);
static_assert(sizeof(YxJovVersionEx) == 46 && offsetof(YxJovVersionEx, major) == 26 &&
              offsetof(YxJovVersionEx, minor) == 28 && offsetof(YxJovVersionEx, build) == 30);

// The engine calls these on threads of its own, several at a time.
using YxJovChangeCallback = int (*)();
using YxJovFwCallback = int (*)(uint32_t word, SXAR_JOV_ENGINE_EVENT* event);
using YxJovIdsCallback = int (*)(uint32_t word1, uint32_t word2, uint16_t subType, const SXAR_JOV_CONNECTION*);
using YxJovPymCallback = int (*)(uint32_t word1, uint32_t word2, const char* message, const SXAR_JOV_CONNECTION*);
using YxJovApfCallback = int (*)(uint32_t word, const SXAR_JOV_APF_EVENT* decision);

// Every entry point as X(name, (parameters)), in slot order. All return int.
// clang-format off
#define YXJOV_ENTRY_POINTS(X) \
    X(yxJovSrvInstall, (const wchar_t* program, const wchar_t* displayName, const wchar_t* description)) \
    X(yxJovSrvUninstall, ()) \
    X(yxJovSrvStart, ()) \
    X(yxJovSrvStop, ()) \
    X(yxJovIsInstalled, (uint32_t* installed)) \
    X(yxJovIsRunning, (uint32_t* running)) \
    X(yxJovFwEnable, (YxJovContext, uint32_t on)) \
    X(yxJovInitialize, (YxJovContext* context)) \
    X(yxJovFinalize, (YxJovContext)) \
    X(yxJovIdsSetState, (YxJovContext, uint32_t bits)) \
    X(yxJovNicEnableEvent, (YxJovContext, YxJovChangeCallback, uint32_t reserved)) \
    X(yxJovIpcEnableEvent, (YxJovContext, YxJovChangeCallback, uint32_t reserved)) \
    X(yxJovLocEnableEvent, (YxJovContext, YxJovChangeCallback, uint32_t reserved)) \
    X(yxJovIdsEnableEvent, (YxJovContext, YxJovIdsCallback, uint32_t reserved)) \
    X(yxJovPymEnableEvent, (YxJovContext, YxJovPymCallback, uint32_t reserved)) \
    X(yxJovApfEnableEvent, (YxJovContext, YxJovApfCallback, uint32_t reserved)) \
    X(yxJovFwIsEnabled, (YxJovContext, uint32_t* on)) \
    X(yxJovGetVersion, (YxJovContext, void* unused1, YxJovEngineVersion* engine, void* unused2, uint32_t* pattern)) \
    X(yxJovGetVersionEx, (YxJovContext, YxJovVersionEx* version)) \
    X(yxJovGetAdapterInfo, (YxJovContext, YxJovAdapterInfo* adapters, uint32_t* count)) \
    X(yxJovFwSetEvent, (YxJovContext, uint32_t mask, YxJovFwCallback, uint32_t reserved)) \
    X(yxJovRulAdd, (YxJovContext, uint16_t set, uint16_t index, const SXAR_JOV_RULE* rule)) \
    X(yxJovRulEdit, (YxJovContext, uint16_t set, uint16_t index, const SXAR_JOV_RULE* rule)) \
    X(yxJovRulAddRuleSet, (YxJovContext, SXAR_JOV_RULESET* header)) \
    X(yxJovRulActivateRuleSet, (YxJovContext, const uint16_t* sets, uint32_t count)) \
    X(yxJovRulDeleteRuleSet, (YxJovContext, uint16_t set)) \
    X(yxJovRulDelete, (YxJovContext, uint16_t set, uint16_t index, uint32_t reserved)) \
    X(yxJovRulGetActiveRuleSet, (YxJovContext, uint16_t* sets, uint32_t* count)) \
    X(yxJovRulGet, (YxJovContext, uint16_t set, uint16_t index, SXAR_JOV_RULE* rule)) \
    X(yxJovPymEnable, (YxJovContext, uint32_t on)) \
    X(yxJovPymLoadPattern, (YxJovContext, const wchar_t* file)) \
    X(yxJovPymUnloadPattern, (YxJovContext)) \
    X(yxJovPymGetLastPattern, (YxJovContext, const wchar_t* folder, const wchar_t* mask, wchar_t* file, uint32_t* size)) \
    X(yxJovPymIsEnabled, (YxJovContext, uint32_t* on)) \
    X(yxJovPymAddExceptRule, (YxJovContext, uint32_t index, const SXAR_JOV_RULE* rule)) \
    X(yxJovApfInitialize, (YxJovContext, uint32_t timeoutSeconds, uint32_t reserved)) \
    X(yxJovApfGetHash, ()) \
    X(yxJovGetIPAddress, ()) \
    X(yxJovIsIPv6Enabled, ()) \
    X(yxJovIpv6Enable, ()) \
    X(yxJovGetSrvProtection, (YxJovContext, uint32_t* bits)) \
    X(yxJovSetSrvProtection, (YxJovContext, uint32_t bits)) \
    X(yxJovFwQuarantineSetEnable, (YxJovContext, uint32_t on)) \
    X(yxJovFwQuarantineIsEnable, (YxJovContext, uint32_t* on)) \
    X(yxJovFwQuarantineIsSupported, (uint32_t* supported))
// clang-format on
