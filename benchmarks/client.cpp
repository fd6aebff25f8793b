#include "benchmarks/client.h"

#include "base/jov_settings.h"
#include "base/jov_state.h"
#include "benchmarks/measure.h"
#include "common/checked_format.h"
#include "common/log_level.h"
#include "engine/jov_xarjovrixadapter.h"
#include "jov_xarjovsvc.h"
#include "standins/common/files.h"
#include "standins/engine/engine_control.h"
#include "standins/host/host.h"
#include "standins/libvantok/adapter_control.h"
#include "standins/policyfiles/pack.h"
#include "standins/policyfiles/profile_set.h"
#include "standins/probe/probe.h"

namespace
{

void SetFilterToThresholdZero(HANDLE levelMapping)
{
    const UniqueView view(MapViewOfFile(levelMapping, FILE_MAP_WRITE, 0, 0, sizeof(uint32_t)));
    Require(static_cast<bool>(view), "to map the diagnostic log's level");
    *static_cast<uint32_t*>(view.Get()) = LOG_FILTER_ON;
}

void SetUpRegistry()
{
    constexpr DWORD KEEP_DAYS = 30;

    RegistryKey jov;
    jov_OpenClientKey(KEY_WRITE, jov, JOV_KEY_JOV);
    jov.WriteDword("EnableXarJovLog", 0);

    // No record of a benchmark may be dropped or cleaned up.
    jov.WriteDword("OneDayMaxLogCount", MAXDWORD);
    jov.WriteDword("LogKeepDay", KEEP_DAYS);

    RegistryKey misc;
    jov_OpenClientKey(KEY_WRITE, misc, JOV_KEY_MISC);
    misc.WriteDword("cnqDrv", 0);
}

void DeliverEmptyPolicy()
{
    const std::string pack = standin::Pack({
        {standin::PROFILE_SET_FILE, FormatText("[Profile]\nPolicy=%u\n", POLICY_ID)},
        {standin::PolicyFileName(POLICY_ID), standin::FormatPolicy({})},
    });
    host::PutClientFile("XarJov6.dat", pack);
}

} // namespace

RunningService::RunningService() : m_levelMapping(CreateLogLevelMapping())
{
    Require(!standin::IsProbeOn(), "stand-ins that record no calls");
    SetFilterToThresholdZero(m_levelMapping.Get());
    host::SetUpClient();
    SetUpRegistry();
    DeliverEmptyPolicy();
    standin::SetAdapters({{.addresses = {std::begin(LOCAL_ADDRESSES), std::end(LOCAL_ADDRESSES)}}});
    standin::PretendEngineRunning();
    Require(dllInitialize() == JOV_OK && jovStartService() == JOV_OK, "the service to start");
    Require(g_lpQelAdapter->IsServiceRunning(), "a running engine with its drivers");
}

RunningService::~RunningService()
{
    jovStopService();
    dllFinalize();
}

void PutPolicy(const standin::Policy& policy)
{
    Require(standin::WriteWholeFile(g_szJovPath + standin::PolicyFileName(POLICY_ID), standin::FormatPolicy(policy)),
            "to write the policy");
}

std::string RemoteAddress(int number)
{
    return FormatText("198.%d.%d.%d", 18 + HIWORD(number), HIBYTE(number), LOBYTE(number));
}
