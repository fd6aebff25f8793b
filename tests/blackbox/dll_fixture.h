// For tests that know the module as a host does: XarJovSvc.dll and its public header.
#pragma once

#include "common/unique_resource.h"
#include "jov_xarjovsvc.h"
#include "tests/support/firewall_test.h"

// clang-format off
#define JOV_EXPORTS(X) \
    X(dllInitialize) X(dllFinalize) X(should_install) X(jovInstallService) X(jovUninstallService) \
    X(jovUpgradeService) X(jovInstallRixDriver) X(jovUpdateJov) X(jovStartService) X(jovStopService) \
    X(jovApplyProfile) X(jovSetAllPolicyInfo) X(jovApplyOpp) X(jovApplyCnq) X(jovTerminateConnection) \
    X(jovResolveRegForAPF) X(jovTriggerIpChange) X(jovLogonUser) X(jovLogoff) X(jovSetConfig) X(jovEnableJov) \
    X(jovEnableIds) X(jovEnableAlert) X(jovEnableSrvProtection) X(jovIsJovEnabled) X(jovGetServiceStatus) \
    X(jovGetTdiVersion) X(jovGetExceptionRuleStatus) X(jovGetLatestPatternJov) X(jovGetNicCount) X(jovGetPolicyId) \
    X(jovDumpConfig) X(jovFlushLog) X(jovSetLogKeepDay) X(jovReplyLogCount) X(jovRequestLogData) \
    X(jovSendLogDataLater) X(jovSetLogDataSendingResult) X(jovSetActiveLogReportFrequency) \
    X(jovApplyActiveLogReport)
// clang-format on

// Test programs link a second copy of the module, which a direct call would reach in place of the DLL.
#define FORBID_DIRECT_CALL(name) extern "C" decltype(name) name __attribute__((error("call it through a Dll")));
JOV_EXPORTS(FORBID_DIRECT_CALL)
#undef FORBID_DIRECT_CALL

inline constexpr char DLL_FILE[] = "XarJovSvc.dll";

// For standin::LogLevelWord.
inline constexpr uint32_t LOG_EVERYTHING = 0;
inline constexpr uint32_t LOG_NOTHING = 0x1FFFF;

// Loaded for as long as it lives, and finalised before it goes.
class Dll
{
public:
    Dll();
    ~Dll();

    HMODULE Handle() const { return m_library.Get(); }

#define DECLARE_SLOT(name) decltype(::name)* name = nullptr;
    JOV_EXPORTS(DECLARE_SLOT)
#undef DECLARE_SLOT

private:
    UniqueModule m_library;
};

// A client that is registered with its server and may not configure its own firewall. Nothing is installed.
class RegisteredClientTest : public ClientTest
{
protected:
    RegisteredClientTest();

private:
    // Under Wine the diagnostic lines would take most of the time.
    standin::LogLevelWord m_quiet{LOG_NOTHING};
};

// The same with the DLL loaded.
class DllTest : public RegisteredClientTest
{
protected:
    // Initialises and starts, with an engine that seems installed and the policies that were delivered.
    void Start() const;

    Dll dll;
};

// What the rest of the client hears.
enum Notice : uint32_t
{
    PROFILE_APPLIED = 0x114,
    COMPONENT_UPDATED = 0x201,
    POLICY_STATE = 0x202,
    LOG_DATA = 0x204,
    NETWORK_VIRUS_LOG_DATA = 0x205,
    QUARANTINE_STATE = 0x209,
    ALERT = 0x401,
    STATUS_CHANGED = 0x402,
    QUARANTINE_ALERT = 0x404,
    ADAPTERS_CHANGED = 0x330F, // the last of three
};
size_t CountNotices(Notice code);

// Lets the engine report the change, and waits until the module has dealt with it.
void ChangeAddresses(const std::vector<std::string>& addresses);

// The same without a change: waits until the module has dealt with all that the engine told it before.
void SettleEngineNotices();

// The block of jovSetAllPolicyInfo is a header and any number of exceptions.
enum SecurityLevel : uint16_t
{
    LEVEL_HIGH = 1,
    LEVEL_MEDIUM,
    LEVEL_LOW,
};
std::string PolicyBlockHeader(uint32_t policyId, SecurityLevel level);
std::string BlockExceptionAllowing(const std::wstring& remote, uint16_t inboundTcpPort);

inline constexpr char OUTBREAK_FILE[] = "YxOpp.ini";
std::string OutbreakOrder(bool enable, const std::string& inboundTcpPorts);

// The list of a quarantine in the clear, and the two values that the client writes before it calls jovApplyCnq.
std::string QuarantineListAllowing(const std::string& remote, uint16_t inboundTcpPort);
void OrderQuarantine(bool isolate, const std::string& protectedList = {});

// The stand-in isolation library's exceptions. The file exists while the machine is isolated.
inline constexpr char ISOLATION_FILE[] = "temp\\DumpedFilterParams.txt";

inline constexpr size_t LOG_RECORD_SIZE = 932;
std::string TodaysLogFile();

// Uploads end before the current second, so this waits for the next.
void WaitForNextSecond();
