#include "client/libketlintcfgmanager/configure_container.h"

#include "client/libketlintcfgmanager/configure_callback.h"
#include "common/debug_log.h"

namespace KetlIntegration
{
namespace
{

constexpr uint32_t OFF = 0;
constexpr uint32_t ON = 1;

// The whole client shares these numbers and names; most of them concern its other programs.
constexpr struct
{
    uint32_t id;
    const wchar_t* name;
    uint32_t defaultValue;
    uint32_t (*callback)(uint32_t);
} SWITCHES[] = {
    {101, L"ShowWyvntPlugInManagerButton", ON},
    {102, L"ShowWyvntGotoMenu", ON},
    {103, L"ShowWyvntSettingMenu", ON},
    {104, L"ShowWyvntHelpMenu", ON},
    {105, L"ShowWyvntAboutMenu", OFF},
    {106, L"ShowWyvntLogViewTab", ON},
    {107, L"ShowWyvntHelpButton", ON},
    {108, L"PurgeLogTessanBmBrom", OFF},
    {109, L"ShowUpdateNowProxyPage", ON},
    {110, L"AddIeProxySettingToRegistry", OFF},
    {111, L"EnablePopupMailVirusAlertMessage", ON},
    {112, L"EnableFirewallAlert", ON},
    {113, L"EnablePopupTessanPlovAlertMessage", ON},
    {114, L"EnablePopupDlpGavAlertMessage", ON},
    {115, L"EnablePopupScheduleScanWarning", ON},
    {116, L"EnablePopupOppAlertMessage", ON},
    {117, L"EnablePopupTdiMessage", ON},
    {118, L"EnablePopupUrlFilteringAlertMessage", ON},
    {119, L"EnablePopupAskRebootForQelDriver", ON},
    {120, L"SystemTrayIconOnOff", ON, CConfigureCallback::CallbackShowSystemTrayIcon},
    {121, L"ShowWyvntMonVersionInfo", ON},
    {122, L"ShowWyvntMonSwitchMobileMode", ON},
    {123, L"ShowWyvntMonScheduleUpdateOnOff", ON},
    {124, L"ShowWyvntMonSwitchFirewall", ON},
    {125, L"ShowWyvntMonDelayScheduleScan", ON},
    {126, L"ShowWyvntMonAddonService", OFF},
    {127, L"ShowWyvntMonExit", ON},
    {128, L"PurgeLogTessanBrom", OFF},
    {129, L"CheckTessanKeyToShowDeviceControlTab", OFF},
    {130, L"EnablePopupAskRebootForDlpDriver", ON},
    {131, L"ShowWyvntMonScanNow", ON},
    {132, L"ShowWyvntMonSkipScheduleScan", ON},
    {133, L"ShowWyvntMonSwitchBM", ON},
    {134, L"CheckPtnTooOldByLastUpdTime", OFF},
    {135, L"EnableJOVBasedOnRuleFile", OFF},
    {136, L"EnableApplySettingFromServerBmAlert", ON},
    {137, L"EnableApplySettingFromServerDacAlert", ON},
    {138, L"ChangeTrayIconIfNeedReboot", OFF},
    {139, L"UseMsiFunctionInstUninst", OFF},
    {140, L"UrlVeshAssessmentMode", ON},
    {141, L"ReportClientVersionOnUpdate", OFF},
    {142, L"SetURLBlockAlertFromClient", OFF},
    {143, L"EnableFolderProtectionAlert", OFF},
    {144, L"EnableYxpxyAntiPharm", ON},
    {145, L"EnableYxpxyPop3Scan", OFF},
    {146, L"EnableDLP", ON},
    {147, L"EnableOMRA", ON},
    {148, L"EnableTryHostnameForQuillor", OFF},
    {149, L"OnlyRemoveJOVDriverWhenReboot", OFF},
    {150, L"ShowWyvntMonRealtimeMonitor", ON},
    {151, L"ShowServerVersionWithSpName", ON},
    {152, L"EnableRegisterDomainInIniFile", ON},
    {153, L"ShowWyvntJOVTabReadOnly", ON},
    {154, L"ShowWyvntLanguageButton", OFF},
    {155, L"ShowComponentVersionKIBPattern", ON},
    {156, L"ServerDataSGNF", ON},
    {157, L"ShowServerSideClientFileVersion", ON},
    {158, L"ShowWyvntMonIDS", ON},
    {159, L"EnableManualLanguageSwitch", OFF},
    {160, L"LockClientSettingAfterReboot", ON},
    {161, L"CheckScanPathToShowManualScanBtn", ON},
    {162, L"ID_ENABLE_YXPXY_FOD_CFG", ON},
    {163, L"Support_Twenty_Two_lang", OFF},
    {164, L"Enable_Use_Chinese_PrimLangID", OFF},
    {165, L"NoUploadQuarantinedFile", OFF},
    {166, L"SupportScanStartCompleteTime", OFF},
    {167, L"UpdateNow_From_YXAU", OFF},
    {168, L"UseExternFeedBackServerInform", OFF},
    {169, L"OnlyAllowAntiSpamLogSendToServer", OFF},
    {171, L"UseExternHorlServerInform", OFF},
    {173, L"UnloadPasswordbySha224Encrypt", OFF},
    {174, L"BlockServerConnGetLocalConfig", OFF},
    {176, L"TipsShowRealTimeScanDisableWhileAVisDisable", OFF},
    {177, L"EnableIPv6Listening", ON},
    {178, L"EnablePangolByGroup", OFF},
    {179, L"EnableToolToken", ON},
    {180, L"AddCorvaneIntoLocalintranetZone", OFF},
    {181, L"ReloadComponentAfterScanComplete", OFF},
    {182, L"UseUpdateVerAsProgramVer", OFF},
    {183, L"UseExternProgramInform", OFF},
    {184, L"EnableYxpxySMTPScan", OFF},
    {185, L"DisableUnlockIfNoPwdProtect", OFF},
    {186, L"DisableUpdateNowWhileAVUpdateisDisable", OFF},
    {187, L"SetServiceName", OFF},
    {188, L"TreatUserBlockURLasCategoryViolation", OFF},
    {189, L"AllowClientControlAllNotifySettings", OFF},
    {190, L"BypassCheckUninstPwdAndParentProcSign", OFF},
    {191, L"CheckBMStatusToConfigDependencyModules", ON},
    {192, L"RestoreQuarantinedFileIfInTESSANExceptionList", OFF},
    {193, L"DisableLoadJALNCommand", OFF},
    {194, L"ReportPOP3DeleteSuccessWhenReplacedByYxWarn", OFF},
    {195, L"NoIEProxyIfCorvaneDomainInBypassList", OFF},
    {196, L"RemoveRuntimeUnneededFiles", OFF},
    {197, L"DisableDolkKoltaScan", OFF},
    {198, L"QuarantineUntrustedProcess", OFF},
    {199, L"EnableRemovableDeviceEventSource", OFF},
    {200, L"RemoveHttpSchemeWhenApplyIEProxy", ON},
};

} // namespace

CConfigureContainer::CConfigureContainer()
{
    Initialize();
}

CConfigureContainer::~CConfigureContainer()
{
    XAR_TRACE_SCOPE(LOG_D, "KetlIntegration::CConfigureContainer::~CConfigureContainer");
    DeInitialize();
}

void CConfigureContainer::Initialize()
{
    XAR_TRACE_SCOPE(LOG_D, "KetlIntegration::CConfigureContainer::Initialize");
    m_table.clear();
    for (const auto& [id, name, defaultValue, callback] : SWITCHES)
        m_table.emplace(id, CConfigureKey{name, defaultValue, callback});
}

void CConfigureContainer::DeInitialize()
{
    XAR_TRACE_SCOPE(LOG_D, "KetlIntegration::CConfigureContainer::DeInitialize");
    m_table.clear();
}

} // namespace KetlIntegration
