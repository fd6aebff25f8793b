// What the engine tells of its own accord, and what passes between it and us about the machine's adapters.
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "engine/jov_enginebinding.h"
#include "engine/jov_enginecallbacks.h"
#include "engine/jov_xarjovrixadapter.h"
#include "network/jov_engineadapters.h"
#include "network/jov_localaddresses.h"
#include "network/jov_xarjovnetcontrol.h"

namespace
{

// The firewall events that each bit of the LogLevel setting asks for.
constexpr struct
{
    DWORD levelBit;
    uint32_t events;
} EVENTS_BY_LOG_LEVEL[] = {{0x1, 0x7E00}, {0x4, 0x78}, {0x2, 0x6}};

// Not 0 while the event callbacks are registered.
std::atomic<uint32_t> g_eventMask = 0;

std::atomic<int> g_nOldNicNum = 0;

// Address changes reach the service through jovTriggerIpChange.
int CbIpChange()
{
    return 0;
}

uint32_t EventMaskOf(DWORD logLevel)
{
    uint32_t mask = 0;
    for (const auto& row : EVENTS_BY_LOG_LEVEL)
        mask |= (logLevel & row.levelBit) ? row.events : 0;
    return mask;
}

using ChangeEventSlot = decltype(EngineSlots::yxJovIpcEnableEvent) EngineSlots::*;

int EnableChangeEvent(const char* name, ChangeEventSlot slot, YxJovContext context, YxJovChangeCallback callback)
{
    if (const DWORD error = CXarJovRixAdapter::LoadQelApiOnDemand())
        return error;
    const int result = (*EngineApi().*slot)(context, callback, 0);
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]%s=%d,%d", name, callback != nullptr, result);
    return result;
}

// Empty when the machine has no address.
std::vector<SXAR_JOV_NIC_INFO> ReadNicRecordsAnew(CXarJovNetControl& control)
{
    control.RetrieveNicInfo();

    const auto hold = control.HoldRecords();
    int count = control.GetNumberOfIp();
    std::vector<SXAR_JOV_NIC_INFO> records(count);
    if (count > 0)
        control.GetMacAddress(records.data(), &count);
    return records;
}

} // namespace

void CXarJovRixAdapter::ForgetEventMask()
{
    g_eventMask = 0;
}

void CXarJovRixAdapter::ForgetNicCount()
{
    g_nOldNicNum = 0;
}

int CXarJovRixAdapter::GetQelAdaperInfo(YxJovAdapterInfo* adapters, uint32_t* count)
{
    const EngineApi engine;
    if (!engine->yxJovGetAdapterInfo)
    {
        XAR_LOG(LOG_E, "[QEL][JOV]g_fpQelJovGetAdapterInfo is NULL.");
        return R_JOV_RIX_NO_GET_ADAPTER_INFO;
    }
    if (const int error = engine->yxJovGetAdapterInfo(m_context, adapters, count))
    {
        XAR_LOG(LOG_E, "[QEL][JOV]CXarJovQelAdapter::GetQelAdaperInfo() failed=%d", error);
        return R_JOV_RIX_GET_ADAPTER_INFO_FAILED;
    }
    return R_JOV_SUCCESS;
}

int jov_GetEngineAdapterInfo(YxJovAdapterInfo* adapters, uint32_t* count)
{
    return g_lpQelAdapter ? g_lpQelAdapter->GetQelAdaperInfo(adapters, count) : R_JOV_RIX_NO_GET_ADAPTER_INFO;
}

int CXarJovRixAdapter::SetNicInfo(JovNicInfoReason dwType, bool bForceSet)
{
    if (!g_lpJovNetControl)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::SetNicInfo() JovNetControl object is NULL.");
        return R_JOV_FAILED;
    }

    const std::vector<SXAR_JOV_NIC_INFO> records = ReadNicRecordsAnew(*g_lpJovNetControl.Get());
    const int nNicNum = static_cast<int>(records.size());
    const int nOldNicNum = g_nOldNicNum.exchange(nNicNum);
    if (records.empty())
    {
        XAR_LOG(LOG_WARNING, "CXarJovRixAdapter::SetNicInfo(dwType = %d) without NIC or fail to get NIC.", dwType);
        return R_JOV_NIC_UNCHANGED;
    }
    if (!bForceSet && nNicNum == nOldNicNum)
        return R_JOV_NIC_UNCHANGED;
    XAR_LOG(LOG_DEBUG,
            "CXarJovRixAdapter::SetNicInfo(dwType = %d, bForceSet = %d) is about to set, nOldNicNum = %d, nNicNum = %d",
            dwType, bForceSet, nOldNicNum, nNicNum);

    const size_t size = std::span(records).size_bytes();
    int result = R_JOV_SUCCESS;
    if (dwType == JOV_NIC_AT_START || dwType == JOV_NIC_CHANGED)
        result = RixApiNotifyNICChange(records.data(), size);
    else if (dwType == JOV_NIC_DIAL_UP)
        result = RixApiNotifyPPPConnect(records.data(), size);

    if (dwType == JOV_NIC_AT_START)
        jov_RefreshDefaultGateways();
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::SetNicInfo(dwType = %d, bForceSet = %d) nNicNum = %d, nRet = %d", dwType,
            bForceSet, nNicNum, result);
    return result;
}

int CXarJovRixAdapter::EnableIpChangeEvent(bool bEnable)
{
    return EnableChangeEvent(__func__, &EngineSlots::yxJovIpcEnableEvent, m_context, bEnable ? CbIpChange : nullptr);
}

int CXarJovRixAdapter::EnableNicChangeEvent(bool bEnable)
{
    return EnableChangeEvent(__func__, &EngineSlots::yxJovNicEnableEvent, m_context, bEnable ? CbNicChange : nullptr);
}

int CXarJovRixAdapter::EnableLocChangeEvent(bool bEnable)
{
    return EnableChangeEvent(__func__, &EngineSlots::yxJovLocEnableEvent, m_context, bEnable ? CbLocChange : nullptr);
}

void CXarJovRixAdapter::ReleaseCallbacks()
{
    // Loading the library only for this would add nothing: what it never held, it cannot call.
    const EngineApi engine;
    if (!engine.IsLoaded())
        return;

    const YxJovContext context = m_context;
    engine->yxJovFwSetEvent(context, 0, nullptr, 0);
    engine->yxJovIdsEnableEvent(context, nullptr, 0);
    engine->yxJovPymEnableEvent(context, nullptr, 0);
    engine->yxJovApfEnableEvent(context, nullptr, 0);
    EnableIpChangeEvent(false);
    EnableNicChangeEvent(false);
    EnableLocChangeEvent(false);
    ForgetEventMask();
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]%s() the engine keeps its context and rules, and calls us no more", __func__);
}

int CXarJovRixAdapter::SetLogEvent()
{
    if (g_eventMask != 0)
        return R_JOV_SUCCESS;

    const uint32_t mask = EventMaskOf(jov_GetJovLogLevel());
    SetNicInfo(JOV_NIC_AT_START, true);
    g_eventMask = mask;
    if (mask == 0)
        return R_JOV_SUCCESS;

    const EngineApi engine;
    int result = engine->yxJovFwSetEvent(m_context, mask, QelFwCallBack, 0);
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]%s() g_fpQelJovFwSetEvent(0x%x) result=%d", __func__, mask, result);
    result = engine->yxJovIdsEnableEvent(m_context, QelIdsCallBack, 0);
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]%s() g_fpQelJovIdsEnableEvent result=%d", __func__, result);
    result = engine->yxJovPymEnableEvent(m_context, QelPymCallBack, 0);
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]%s() g_fpQelJovPymEnableEvent result=%d", __func__, result);
    return result;
}
