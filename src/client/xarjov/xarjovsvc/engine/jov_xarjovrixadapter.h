// The one class through which the service reaches the firewall engine.
// Unless said otherwise, an int result is 0, a code of jov_result.h, or the engine's own code.
#pragma once

#include "base/jov_state.h"
#include "companions/yxjovapi.h"
#include "engine/jov_drivers.h"
#include "engine/jov_rulerecords.h"

#include <map>
#include <string>
#include <vector>

enum JovServiceStatus : uint32_t
{
    JOV_SERVICE_RUNNING = 1,
    JOV_SERVICE_NOT_INSTALLED = 2,
    JOV_SERVICE_STOPPED = 4,
    JOV_SERVICE_NO_DRIVER = 256,
};

// Why the adapters are read again.
enum JovNicInfoReason : uint32_t
{
    JOV_NIC_AT_START = 1,
    JOV_NIC_CHANGED = 2,
    JOV_NIC_DIAL_UP = 3,
    JOV_NIC_LOCATION_CHANGED = 4,
};

class CXarJovRixAdapter : CNonCopyable
{
public:
    // Loads the engine library; the object exists whether or not that works.
    explicit CXarJovRixAdapter(bool bQueryOnly = false, uint32_t* pRefCount = nullptr);

    // Binding. The library is loaded once for all adapters. Results are Windows error codes.
    static DWORD LoadQelApi();
    static DWORD LoadQelApiOnDemand(); // the same, but silent when the library is there
    static DWORD UnloadQelApi();       // waits for calls under way; ERROR_BUSY when they do not end

    // The older engine interface, which is never bound: each call fails and leaves its output alone.
    static DWORD LoadRixApi();
    static DWORD UnloadRixApi();
    static void* RixApiAllocRuleBuffer(size_t size);
    static void RixApiFreeRuleBuffer(void* buffer);
    static int RixApiGetIdsState(uint32_t* state);
    static int RixApiGetRule(uint32_t index, uint32_t kind, void* buffer);
    static int RixApiNotifyNICChange(const void* entries, size_t size);
    static int RixApiNotifyPPPConnect(const void* entries, size_t size);
    static int GetFirstRixRule(void** buffer, uint32_t kind);
    static int GetNextRixRule(void* buffer, uint32_t kind, uint32_t index); // clears the buffer
    static void GetRixIdsState(uint32_t* state);

    // Rule sets. Callers hold g_ruleBuildLock, except for the last two.
    int AddRuleSetToRix(SXAR_JOV_RULESET* jovRuleSet, std::vector<SXAR_JOV_RULE>* vectorJovRule);
    int ActivateRuleSet(SXAR_JOV_RULESET_INDEX* sRuleSetIndex);
    int AddPymExceptionRuleEx(const SXAR_JOV_RULE* rule);
    int ChangeDefaultActionInAnchor(uint16_t nAnchorRuleSetIndex, bool bIsAccept);
    int RemoveAllRules(SXAR_JOV_RULESET_INDEX* index); // 1 when done; leaves the anchor set
    int RemoveRuleSet(uint16_t* pSetIndex);
    int RemoveSpecificRule(uint16_t set, uint16_t rule, uint32_t reserved);
    void RemoveAnchorIfAlone();                  // when no set is left that the anchor would have to back up
    bool HasActiveRuleSets() const;              // of any load of ours; false when the engine cannot tell
    void RemovePolicyRules(bool bKeepTrustZone); // all sets but an outbreak order's, and the anchor with them
    void RemoveLeftoverRules(uint16_t set, std::vector<uint16_t> current); // those of the last call, less these
    int GetRule(uint16_t set, uint16_t index, SXAR_JOV_RULE* rule);
    int GetExceptionRuleStatus(uint16_t wRuleIndex, wchar_t* path, uint32_t size);

    // State
    int InitializeJov();
    int FinalizeJov();
    int EnableJov(bool bEnable, bool bForceDisable);
    int IsJovEnabled(uint32_t* pEnabled);
    int EnableIds(bool bEnable);
    int EnablePym(bool bEnable);
    int EnableSrvProtection(bool bEnable);
    int GetNetworkQuarantine(uint32_t* pState);
    int SetNetworkQuarantine(bool bEnable);
    int GetServiceStatus(uint32_t* pStatus);
    bool IsServiceRunning();
    int GetTDIVersion(uint16_t* major, uint16_t* minor, uint16_t* build);
    uint32_t GetCurrentPatternVer(const char* folder, char* file, uint32_t size); // 0: there is no pattern
    int GetQelAdaperInfo(YxJovAdapterInfo* adapters, uint32_t* count);
    int SetNicInfo(JovNicInfoReason dwType, bool bForceSet);
    int EnableIpChangeEvent(bool bEnable);
    int EnableNicChangeEvent(bool bEnable);
    int EnableLocChangeEvent(bool bEnable);
    int SetLogEvent();

    // Takes back every callback that the engine may hold, through the context that it holds, and leaves it
    // filtering as it is.
    void ReleaseCallbacks();
    bool WriteRIXPatternToReg();
    static void WriteJovStatus(bool bEnable);
    static void ForwardToLogManager(bool bEnableAlert);

    // A stopped engine keeps no rule set, pattern, switch or callback. Forgets all that was known of them,
    // so that the next start sets everything again.
    static void ForgetEngineState();

    // The engine's service
    int InstallService(const wchar_t* displayName); // null or empty: the default name
    int StartJovService();
    int StopJovService();
    int UninstallService();
    static bool MarkAsNonInteractiveService();
    static void checkAndAddDoubleQuoteForJovService();

    // What the engine's service and its drivers read from the registry
    static void CreateQelJovRegistryKey();
    static void CancelJovServiceDependency();
    static void EnableApplicationFilterForKestor();
    static void EnableIPv6Support(bool bHook);

    // Filter drivers. A reboot flag is only ever set, never cleared.
    static int InstallRixDriver(); // 0 or R_JOV_RIX_NEED_REBOOT, whatever else the installers report
    static bool UninstallRixDriver(bool& bNeedReboot);
    static bool ExecuteFirewallDriverInstaller(std::span<const JovInstallerStep> script, bool& bNeedReboot);
    static std::string ConstructDriverInstallationCommand(const std::string& commandTemplate);
    static JovServiceStatus GetRixDriverStatus();
    static bool RIX_MarkForDelete();
    static bool RemoveDriver();
    static void ReplaceWithSignedDriver(bool bReplace);
    static bool IsWindows2k();
    static bool IsWindowsXPor2003();
    static bool IsWindows2k8SP2orLater();

    // Component update. `restarted` tells that the policy has to be applied again.
    // 0 and R_JOV_UPDATE_SIGNALLED are successes; R_JOV_RIX_NEED_REBOOT tells that the drivers wait for a reboot.
    int UpdateComponent(const char* lpcszPath, bool* restarted);
    bool IsNewEngineAvailable(const char* updateFolder, bool* available);
    int GetCurrentEngineVer(JovDriverKind kind, JovDriverVersion* version, const char* folder); // no folder: as running
    static int GetDriverVersionIn(const std::string& folder, JovDriverKind kind, JovDriverVersion& version);
    static void RecordInstalledDrivers(); // as the system's driver folder has them, telling the listener of a change
    static void MoveAllFiles(const char* source, const char* destination, bool bReplace); // no destination: deletes
    static void DeleteAllPattern(const std::string& folder, uint32_t keepFrom);
    static void DeleteRuleFiles();
    static int SetComponentReg(const JovDriverVersions& drivers, uint32_t pattern, bool& changed);

    // Messages to the user and to the client's self-protection
    static void PromptReboot(uint32_t value);
    static void PromptRestartIIS();
    static bool CheckQELConflictIIS7();
    static void NotifyLockResource(bool bLock);

private:
    void RememberProgram(uint16_t wRuleIndex, std::wstring path);
    void ForgetPrograms();
    static void ForgetLoadedPattern();
    static void ForgetEventMask();
    static void ForgetNicCount();

    void CloseEngineConnection(); // keeps a context that the engine still holds
    void ForgetContextOfStoppedEngine();
    void ForgetContextThatTheEngineLost();
    JovDriverSetup ReplaceEngine(const std::string& updateFolder, const JovDriverVersions& offered, bool& bStarted);
    int StartJovServiceWith(bool bDriverStep);
    static bool RemoveDriversFor(const char* caller); // true when that takes a reboot
    static JovDriverSetup SetUpDrivers();             // InstallRixDriver, telling apart the two waits

    bool m_bQueryOnly;
    std::atomic<YxJovContext> m_context = 0;

    // The program of each rule that names one.
    std::map<uint16_t, std::wstring> m_exceptionRuleStatus;
    CXarJovLock m_statusLock;

    // For each set, the ascending indexes last given to RemoveLeftoverRules. Guarded by g_ruleBuildLock.
    std::map<uint16_t, std::vector<uint16_t>> m_currentRules;
};

extern constinit ModuleObject<CXarJovRixAdapter> g_lpQelAdapter;

// The rule sets that the engine holds for us. Guarded by g_ruleBuildLock.
extern SXAR_JOV_RULESET_INDEX g_sRuleSetIndex;

// The anchor set is to hold the by-pass rule for good. The local setting, where there is one, overrides the
// global one. `function` is for the log.
bool IsBypassRuleWanted(const char* function);

// The by-pass rule is to be there while an application swaps the rule sets.
bool IsTempBypassRuleEnabled();
