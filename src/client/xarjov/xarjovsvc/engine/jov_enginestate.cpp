// Opens and closes the engine connection, switches the engine's functions and reads their state.
#include "base/jov_settings.h"
#include "client/libxaryxproxy/windows_version.h"
#include "common/debug_log.h"
#include "engine/jov_enginebinding.h"
#include "engine/jov_enginecallbacks.h"
#include "engine/jov_xarjovexceptiontable.h"
#include "engine/jov_xarjovrixadapter.h"

namespace
{

constexpr uint32_t IDS_TRACEROUTE = 0x1000;
constexpr uint32_t IDS_START_STATE = ~(IDS_TRACEROUTE | 0x10000);

// A registry value of 1 switches the detection off.
constexpr struct
{
    const char* value;
    uint32_t bit;
} IDS_SWITCHES[] = {
    {"IDSDisableLandAttack", 0x2},
    {"IDSDisableSynFlood", 0x1},
    {"IDSDisableBigFragment", 0x100},
    {"IDSDisableKAWICMP", 0x4},
};

constexpr uint32_t PROTECTION_ON = 0x1;
constexpr DWORD DEFAULT_APP_FILTER_TIMEOUT_S = 30;

uint32_t ReadIdsState()
{
    uint32_t state = IDS_START_STATE;
    for (const auto& detection : IDS_SWITCHES)
    {
        if (ReadMachineDword(REG_JOV_KEY, detection.value) == 1u)
            state &= ~detection.bit;
    }
    return state;
}

DWORD ReadAppFilterTimeout(const char* function)
{
    constexpr char VALUE[] = "JOVNFCTimeout";

    DWORD seconds = DEFAULT_APP_FILTER_TIMEOUT_S;
    RegistryKey key;
    if (const LSTATUS openError = key.Open(HKEY_LOCAL_MACHINE, REG_JOV_KEY))
        XAR_LOG(LOG_E, "%s - Failed to open key: %s, err = %d", function, REG_JOV_KEY, openError);
    else if (const LSTATUS readError = key.ReadDword(VALUE, seconds))
        XAR_LOG(LOG_E, "%s - Failed to query key: %s, err = %d", function, VALUE, readError);
    return seconds;
}

uint32_t AskQuarantineSupport(const EngineApi& engine)
{
    uint32_t supported = FALSE;
    engine->yxJovFwQuarantineIsSupported(&supported);
    return supported;
}

} // namespace

int CXarJovRixAdapter::InitializeJov()
{
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::InitializeJov() ");
    const WinsockScope winsock;
    const EngineApi engine;
    if (!engine->yxJovInitialize || !engine->yxJovApfInitialize || !engine->yxJovApfEnableEvent)
    {
        XAR_LOG(LOG_E, "[QEL][JOV]g_fpQelJovInitialize or g_fpQelJovInitializeAppFilter is NULL.");
        return R_JOV_RIX_NO_INITIALIZE;
    }

    YxJovContext context = 0;
    const bool connected = engine->yxJovInitialize(&context) == 0;
    if (connected)
        m_context = context;
    int result = connected ? R_JOV_SUCCESS : R_JOV_RIX_INITIALIZE_FAILED;

    // Without a connection the registrations are void, and the next connection has to repeat them.
    SetLogEvent();
    if (!connected)
        ForgetEventMask();

    const DWORD timeout = ReadAppFilterTimeout(__func__);
    if (!IsWindows8OrLater() && engine->yxJovApfInitialize(m_context, timeout, 0) != 0)
        result = R_JOV_RIX_APP_FILTER_FAILED;

    const int registered = engine->yxJovApfEnableEvent(m_context, QelApfCallback, 0);
    XAR_LOG(LOG_I, "%s - g_fpQelJovApfEnableEvent result = %d", __func__, registered);
    return registered == 0 ? result : R_JOV_RIX_APP_FILTER_FAILED;
}

int CXarJovRixAdapter::FinalizeJov()
{
    const EngineApi engine;
    if (!engine->yxJovFinalize)
    {
        XAR_LOG(LOG_E, "[QEL][JOV]g_fpQelJovFinalize is NULL.");
        return R_JOV_RIX_NO_FINALIZE;
    }

    const int result = engine->yxJovFinalize(m_context);
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]FinalizeJov result=%d", result);
    if (result != 0)
        return R_JOV_RIX_FINALIZE_FAILED;
    ForgetEventMask();
    return R_JOV_SUCCESS;
}

void CXarJovRixAdapter::ForgetEngineState()
{
    const std::lock_guard lock(g_ruleBuildLock);
    g_sRuleSetIndex = {};
    g_bFirstEnablePolicy = true;
    g_bEnabledJOVForPolicy = false;
    g_bEnabledJOVForOpp = false;
    ForgetEventMask();
    ForgetNicCount();
    ForgetLoadedPattern();
    if (g_lpQelAdapter)
    {
        g_lpQelAdapter->ForgetPrograms();
        g_lpQelAdapter->m_currentRules.clear();
    }
    if (g_lpJovExceptionTable)
        g_lpJovExceptionTable->RemoveAll();
}

int CXarJovRixAdapter::EnableJov(bool bEnable, bool /*bForceDisable*/)
{
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]CXarJovQelAdapter::EnableJov() bEnable=%d", bEnable);
    const std::lock_guard lock(g_engineLock);
    EnablePym(bEnable);

    const int switched = EngineApi()->yxJovFwEnable(m_context, bEnable);
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::EnableJov(...) EnableJov(%d) = %d", bEnable, switched);

    // Without the entry point filtering cannot come on, but it can still be put down as off.
    const bool unbound = switched == R_JOV_RIX_ENTRY_POINT_MISSING;
    if (switched == 0 || (unbound && !bEnable))
    {
        WriteJovStatus(bEnable);
        if (!bEnable)
        {
            EnableIds(false);
            g_bEnabledJOVForPolicy = false;
            g_bEnabledJOVForOpp = false;
        }
    }

    EnableIpChangeEvent(bEnable);
    EnableNicChangeEvent(bEnable);
    const int registered = EnableLocChangeEvent(false);

    // A library that did not load is better told by the load error.
    return switched == 0 || (unbound && registered != 0) ? registered : switched;
}

void CXarJovRixAdapter::WriteJovStatus(bool bEnable)
{
    RegistryKey key;
    key.Open(HKEY_LOCAL_MACHINE, REG_JOV_KEY, KEY_ALL_ACCESS);
    key.WriteDword("JOVStatus", bEnable);
}

int CXarJovRixAdapter::IsJovEnabled(uint32_t* pEnabled)
{
    if (const DWORD error = LoadQelApiOnDemand())
        return error;
    return EngineApi()->yxJovFwIsEnabled(m_context, pEnabled);
}

int CXarJovRixAdapter::EnableIds(bool bEnable)
{
    if (const DWORD error = LoadQelApiOnDemand())
        return error;
    const int result = EngineApi()->yxJovIdsSetState(m_context, bEnable ? ReadIdsState() : 0);
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::EnableIds(%d) result=%d", bEnable, result);
    return result;
}

int CXarJovRixAdapter::EnableSrvProtection(bool bEnable)
{
    if (const DWORD error = LoadQelApiOnDemand())
        return error;
    const YxJovContext context = m_context;
    if (context == 0)
        return R_JOV_SUCCESS;

    const EngineApi engine;
    uint32_t bits = 0;
    engine->yxJovGetSrvProtection(context, &bits);
    bits = bEnable ? bits | PROTECTION_ON : bits & ~PROTECTION_ON;
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]CXarJovQelAdapter::EnableSrvProtection() dwProtect:[%u]", bits);
    if (!engine->yxJovSetSrvProtection)
    {
        XAR_LOG(LOG_E, "[QEL][JOV]CXarJovQelAdapter::EnableSrvProtection()g_fpQelJovSetSrvProtection is NULL");
        return R_JOV_RIX_NO_SET_SRV_PROTECTION;
    }
    return engine->yxJovSetSrvProtection(context, bits);
}

int CXarJovRixAdapter::GetNetworkQuarantine(uint32_t* pState)
{
    const EngineApi engine;
    const uint32_t supported = engine->yxJovFwQuarantineIsEnable ? AskQuarantineSupport(engine) : FALSE;
    if (!supported)
    {
        XAR_LOG(LOG_E,
                "%s - [NetworkQuarantine] GetNetworkQuarantine() error. g_fpQelJovIsNetworkQuarantineSupported(0x%x) "
                "g_fpQelJovGetNetworkQuarantine(0x%x), bIsSupported(%d).",
                __func__, engine->yxJovFwQuarantineIsSupported.function, engine->yxJovFwQuarantineIsEnable.function,
                supported);
        return R_JOV_RIX_CANNOT_GET_QUARANTINE;
    }
    engine->yxJovFwQuarantineIsEnable(m_context, pState);
    return R_JOV_SUCCESS;
}

int CXarJovRixAdapter::SetNetworkQuarantine(bool bEnable)
{
    const EngineApi engine;
    const uint32_t supported = engine->yxJovFwQuarantineSetEnable ? AskQuarantineSupport(engine) : FALSE;
    if (!supported)
    {
        XAR_LOG(LOG_E,
                "%s - [NetworkQuarantine] SetNetworkQuarantine() error. g_fpQelJovIsNetworkQuarantineSupported(0x%x) "
                "g_fpQelJovSetNetworkQuarantine(0x%x), bIsSupported(%d).",
                __func__, engine->yxJovFwQuarantineIsSupported.function, engine->yxJovFwQuarantineSetEnable.function,
                supported);
        return R_JOV_RIX_CANNOT_SET_QUARANTINE;
    }
    engine->yxJovFwQuarantineSetEnable(m_context, bEnable);
    return R_JOV_SUCCESS;
}

int CXarJovRixAdapter::GetServiceStatus(uint32_t* pStatus)
{
    if (const DWORD error = LoadQelApiOnDemand())
        return error;

    const EngineApi engine;
    uint32_t installed = FALSE;
    if (const int error = engine->yxJovIsInstalled(&installed))
        return error;

    if (!installed)
        *pStatus = JOV_SERVICE_NOT_INSTALLED;
    else if (GetRixDriverStatus() == JOV_SERVICE_NOT_INSTALLED)
        *pStatus = JOV_SERVICE_NO_DRIVER;
    else if (!engine->yxJovIsRunning)
        return R_JOV_RIX_ENTRY_POINT_MISSING;
    else
    {
        uint32_t running = FALSE;
        const int result = engine->yxJovIsRunning(&running);
        XAR_LOG(LOG_DEBUG, "[QEL][JOV]g_fpQelJovIsRunning result=%d, running=%d", result, running);
        *pStatus = running ? JOV_SERVICE_RUNNING : JOV_SERVICE_STOPPED;
    }
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]CXarJovQelAdapter::GetServiceStatus=%d", *pStatus);
    return R_JOV_SUCCESS;
}

bool CXarJovRixAdapter::IsServiceRunning()
{
    uint32_t status = 0;
    return GetServiceStatus(&status) == R_JOV_SUCCESS && status == JOV_SERVICE_RUNNING;
}

int CXarJovRixAdapter::GetTDIVersion(uint16_t* major, uint16_t* minor, uint16_t* build)
{
    const EngineApi engine;
    if (!engine->yxJovGetVersionEx)
    {
        XAR_LOG(LOG_E, "CXarJovRixAdapter::GetTDIVersion() failed. g_fpQelJovGetVersionEx == NULL. Error=%d",
                R_JOV_RIX_NO_GET_VERSION_EX);
        return R_JOV_RIX_NO_GET_VERSION_EX;
    }

    YxJovVersionEx version{};
    if (const int error = engine->yxJovGetVersionEx(0, &version))
    {
        XAR_LOG(LOG_E, "CXarJovRixAdapter::GetTDIVersion() failed. g_fpQelJovGetVersionEx failed=%d", error);
        return error;
    }
    *major = version.major;
    *minor = version.minor;
    *build = version.build;
    return R_JOV_SUCCESS;
}
