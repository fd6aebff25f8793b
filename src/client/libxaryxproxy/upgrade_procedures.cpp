#include "client/libxaryxproxy/upgrade_procedures.h"

#include "client/libxaryxproxy/proxy_registry.h"
#include "client/libxaryxproxy/proxy_setup.h"
#include "client/libxaryxproxy/white_list.h"
#include "common/debug_log.h"

namespace
{

bool RecreateConfiguration(const char* procedure, const std::wstring& folder)
{
    XAR_LOG(LOG_I, "%s - >>", procedure);
    const int result = CreateYxProxyRegKey(folder);
    XAR_LOG(LOG_I, "%s - <<", procedure);
    return result == R_YXPX_OK;
}

} // namespace

constexpr std::array<UpgradeProcedure, 4> UPGRADE_PROCEDURES{{
    {L"KETL 7.X -> KETL 8.0",
     {L"HKEY_LOCAL_MACHINE\\Software\\Corvane\\QEL\\YxProxy"},
     true,
     UpgradeProcedure_KETL7X_to_KETL80},
    {L"KETL 8.0 -> KETL Common 9.0",
     {L"HKEY_LOCAL_MACHINE\\Software\\Corvane\\QEL\\YxProxy\\Scan\\Common\\PrivacyProtection"},
     true,
     UpgradeProcedure_KETL80_to_KETLCommon90},
    {L"ZOBRA 5.0 beta1 -> ZOBRA 5.0 beta2",
     {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\QEL\\YxProxy\\WhiteList\\ISASERVER"},
     true,
     UpgradeProcedure_ZOBRA50B1_to_ZOBRA50B2},
    {L"UpgradeProcedure_AlwaysExecute",
     {L"HKEY_LOCAL_MACHINE\\Software\\Corvane\\DummyCheckPointForAlwaysDoingCheck"},
     true,
     UpgradeProcedure_AlwaysExecute},
}};

bool UpgradeProcedure_KETL7X_to_KETL80(const std::wstring& folder)
{
    return RecreateConfiguration(__func__, folder);
}

bool UpgradeProcedure_KETL80_to_KETLCommon90(const std::wstring& folder)
{
    return RecreateConfiguration(__func__, folder);
}

bool UpgradeProcedure_ZOBRA50B1_to_ZOBRA50B2(const std::wstring&)
{
    return AddHttpNegativeRedirection(L"ISASERVER", L"wspsrv.exe") == R_YXPX_OK;
}

bool UpgradeProcedure_AlwaysExecute(const std::wstring&)
{
    constexpr DWORD RATING_TYPE = 2;
    constexpr wchar_t HTTP_MANAGER_KEY[] = REG_YXPROXY_KEY "\\Scan\\Common\\HttpManager\\config";
    constexpr wchar_t NOTIFY_FLAG[] = L"HttpNotifyExFlag";

    CDataRegSetValue batch;
    batch.AddDwordValue(REG_ROOT_LOCAL_MACHINE, REG_YXPROXY_URL_FILTER_KEY, L"RatingType", RATING_TYPE);
    if (!batch.ApplyRegValues(0))
    {
        XAR_LOG(LOG_E, "%s - YXUFE rating type migration failed", __func__);
        return false;
    }

    AddWhiteListToReg();
    DWORD flag = 0;
    return XarReadReg(HTTP_MANAGER_KEY, NOTIFY_FLAG, flag) || XarWriteReg(HTTP_MANAGER_KEY, NOTIFY_FLAG, 1);
}
