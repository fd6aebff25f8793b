// The adapter's construction, and the older engine interface.
#include "engine/jov_xarjovrixadapter.h"

#include "base/jov_result.h"
#include "common/boundary.h"
#include "log/jov_xarjovlogmanager.h"

#include <cstring>

constinit ModuleObject<CXarJovRixAdapter> g_lpQelAdapter;

namespace
{

// Channels belong to the older interface, so nothing ever opens one.
constexpr uint32_t CHANNEL_REFERENCE_COUNT = 0;

// GetNextRixRule checks and clears this many bytes, so a caller's own buffer must be at least this
// large.
constexpr size_t RIX_RULE_SIZE = 2848;

} // namespace

CXarJovRixAdapter::CXarJovRixAdapter(bool bQueryOnly, uint32_t* pRefCount) : m_bQueryOnly(bQueryOnly)
{
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]CXarJovRixAdapter() constructor");
    LoadQelApi();
    // The reference count is written only for a query-only adapter; otherwise pRefCount is left
    // alone.
    if (!m_bQueryOnly)
        return;

    if (pRefCount)
        *pRefCount = CHANNEL_REFERENCE_COUNT;
    XAR_LOG(LOG_WARNING,
            "[QEL][JOV]CXarJovRixAdapter::CXarJovRixAdapter(...) this is a QueryOnly instance, "
            "current channel reference count = %d, bNeedShutdown = %d",
            CHANNEL_REFERENCE_COUNT, pRefCount ? static_cast<int>(*pRefCount) : -1);
}

void CXarJovRixAdapter::ForwardToLogManager(bool bEnableAlert)
{
    // Without a log manager the setting is dropped, not kept for later.
    if (g_lpJovLog)
        g_lpJovLog->SetAlertEnabled(bEnableAlert);
}

DWORD CXarJovRixAdapter::LoadRixApi()
{
    // Reports success although nothing is bound; the failure shows only in the calls below.
    return ERROR_SUCCESS;
}

DWORD CXarJovRixAdapter::UnloadRixApi()
{
    XAR_LOG(LOG_I, "%s - unload RIX API, dwRet= %d", __func__, ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

void* CXarJovRixAdapter::RixApiAllocRuleBuffer(size_t)
{
    return nullptr;
}

void CXarJovRixAdapter::RixApiFreeRuleBuffer(void*) {}

int CXarJovRixAdapter::RixApiGetIdsState(uint32_t*)
{
    return R_JOV_FAILED;
}

int CXarJovRixAdapter::RixApiGetRule(uint32_t, uint32_t, void*)
{
    return R_JOV_FAILED;
}

int CXarJovRixAdapter::RixApiNotifyNICChange(const void*, size_t)
{
    return R_JOV_FAILED;
}

int CXarJovRixAdapter::RixApiNotifyPPPConnect(const void*, size_t)
{
    return R_JOV_FAILED;
}

int CXarJovRixAdapter::GetFirstRixRule(void** buffer, uint32_t kind)
{
    *buffer = RixApiAllocRuleBuffer(RIX_RULE_SIZE);
    // The allocation yields null, so this returns R_JOV_FAILED and the caller has nothing to free.
    return GetNextRixRule(*buffer, kind, 0);
}

int CXarJovRixAdapter::GetNextRixRule(void* buffer, uint32_t kind, uint32_t index)
{
    // The whole size is checked before memset touches it.
    if (!buffer || !IsWritableMemory(buffer, RIX_RULE_SIZE))
        return R_JOV_FAILED;
    memset(buffer, 0, RIX_RULE_SIZE);
    // The index goes before the kind here, the reverse of this method's own order.
    return RixApiGetRule(index, kind, buffer);
}

void CXarJovRixAdapter::GetRixIdsState(uint32_t* state)
{
    // The result is dropped and nothing is written, so the caller must set the state beforehand.
    RixApiGetIdsState(state);
}
