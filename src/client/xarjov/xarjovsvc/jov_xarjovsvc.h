/*
 * XarJovSvc.dll, the personal-firewall service module: all that a host needs to drive it.
 *
 * Call dllInitialize first and dllFinalize last, each while no other call runs. In between, any function
 * may be called from any thread. All are cdecl and exported undecorated. Unless said otherwise they return
 * JOV_OK, one of the codes below, or a code of the engine or of Windows. docs/exports.md has the details.
 */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct sockaddr_storage;

enum JovResult
{
    JOV_OK = 0,
    JOV_E_NOT_ALLOWED = -1,              /* jovSetConfig: the client may not configure its firewall */
    JOV_E_NO_USER_NAME = -40000,         /* jovLogonUser */
    JOV_E_UNSUPPORTED_PLATFORM = -40001, /* dllInitialize */
    JOV_E_WINDOWS_9X = -40002,           /* jovInstallService, jovSetAllPolicyInfo */
    JOV_E_RULE_NOT_FOUND = -40079,       /* jovGetExceptionRuleStatus */
    JOV_E_NEED_REBOOT = -40080,          /* jovStartService, jovInstallRixDriver */
    JOV_E_BUFFER_TOO_SMALL = -40084,     /* jovGetExceptionRuleStatus */
    JOV_E_BAD_ADDRESS_INDEX = -40151,    /* jovGetPolicyId */
    JOV_E_UPDATE = -40155,               /* jovUpdateJov, jovGetLatestPatternJov */
    JOV_E_STATE_NOT_CHANGED = -40161,    /* jovEnableJov: not allowed, or in that state already */
    JOV_E_APPLY_PROFILE = -40162,        /* jovApplyProfile: busy, no new pack, or the application failed */
    JOV_E_NOTHING_RESOLVED = -40257,     /* jovResolveRegForAPF */

    /* The module is not initialised. */
    JOV_E_REQUEST_LOG_DATA = -40152, /* jovRequestLogData, jovSendLogDataLater */
    JOV_E_REPLY_LOG_COUNT = -40153,
    JOV_E_SET_SENDING_RESULT = -40154,
    JOV_E_SET_LOG_KEEP_DAY = -40156,
    JOV_E_FLUSH_LOG = -40157,
    JOV_E_IS_JOV_ENABLED = -40158,
    JOV_E_ENABLE_IDS = -40159,
    JOV_E_ENABLE_JOV = -40160,
    JOV_E_APPLY_ACTIVE_REPORT = -40164,
    JOV_E_SET_REPORT_FREQUENCY = -40165,
    JOV_E_NOT_INITIALIZED = -40166, /* the functions that have no code of their own for that */

    JOV_E_INVALID_ARGUMENT = -40167, /* a null or unusable pointer, or a size of 0 */
    JOV_E_INTERNAL = -40168          /* out of memory, or another exception */
};

/* What jovGetServiceStatus answers. */
enum JovStatus
{
    JOV_STATUS_RUNNING = 1,
    JOV_STATUS_NOT_INSTALLED = 2,
    JOV_STATUS_STOPPED = 4,
    JOV_STATUS_NO_DRIVER = 256
};

/* The two kinds of log upload. */
enum JovUpload
{
    JOV_UPLOAD_FIREWALL = 1,
    JOV_UPLOAD_NETWORK_VIRUS = 2
};

/* The module */
int dllInitialize(void);
int dllFinalize(void);
bool should_install(void); /* needs no dllInitialize */

/* The engine's service and drivers */
int jovInstallService(const wchar_t* displayName);
int jovUninstallService(void);
int jovUpgradeService(const wchar_t* displayName);
int jovInstallRixDriver(void);
int jovUpdateJov(void);
int jovStartService(void);
int jovStopService(void);

/* Policies and orders */
int jovApplyProfile(void);
int jovSetAllPolicyInfo(uint32_t* failed, const void* data, uint32_t size);
int jovApplyOpp(void);
int jovApplyCnq(uint32_t isolate);
int jovTerminateConnection(uint32_t showAlert);
int jovResolveRegForAPF(void);

/* Changes on the machine */
int jovTriggerIpChange(void);
int jovLogonUser(const wchar_t* userName, uint32_t sizeInBytes);
int jovLogoff(void);

/* Switches */
int jovSetConfig(uint32_t firewall, uint32_t ids, uint32_t alert);
int jovEnableJov(uint32_t enable);
int jovEnableIds(uint32_t enable);
int jovEnableAlert(uint32_t enable);
int jovEnableSrvProtection(uint32_t enable);

/* Queries. Sizes are in characters. */
int jovIsJovEnabled(uint32_t* enabled);
int jovGetServiceStatus(uint32_t* status);
int jovGetTdiVersion(uint16_t* major, uint16_t* minor, uint16_t* build);
int jovGetExceptionRuleStatus(uint16_t ruleIndex, wchar_t* programPath, uint32_t size);
int jovGetLatestPatternJov(uint32_t reserved, wchar_t* patternFile, uint32_t size);
int jovGetNicCount(uint32_t* count);
int jovGetPolicyId(uint32_t index, struct sockaddr_storage* address, uint32_t* policyId, uint32_t* privilege);
int jovDumpConfig(const char* path);

/* The firewall log. Durations are in seconds. */
int jovFlushLog(void);
int jovSetLogKeepDay(uint32_t days);
int jovReplyLogCount(uint32_t filter, uint32_t ids, uint32_t netVirus);
int jovRequestLogData(uint32_t maxDuration);
int jovSendLogDataLater(uint32_t maxDuration);
int jovSetLogDataSendingResult(uint32_t success, uint32_t upload);
int jovSetActiveLogReportFrequency(uint32_t interval);
int jovApplyActiveLogReport(uint32_t enable);

#ifdef __cplusplus
}
#endif
