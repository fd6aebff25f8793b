#include "log/jov_logcounters.h"

#include <algorithm>

namespace
{

constexpr struct
{
    JovLogKind kind;
    uint32_t JovEventCounts::*count;
    const char* periodValue;
    const char* totalValue;
} COUNTERS[] = {
    {JOV_LOG_KIND_FILTER, &JovEventCounts::filter, "LastCountFilter", "LastCountTotalFilter"},
    {JOV_LOG_KIND_IDS, &JovEventCounts::ids, "LastCountIDS", "LastCountTotalIDS"},
    {JOV_LOG_KIND_NET_VIRUS, &JovEventCounts::netVirus, "LastCountNetVir", "LastCountTotalNetVir"},
};

void Adjust(uint32_t& count, int64_t change)
{
    count = static_cast<uint32_t>(std::clamp<int64_t>(count + change, 0, UINT32_MAX));
}

// Replaces the share of `count` that came from the registry.
void Rebase(uint32_t& count, uint32_t& stored, uint32_t nowStored)
{
    Adjust(count, int64_t{nowStored} - stored);
    stored = nowStored;
}

} // namespace

void CXarJovLogCounters::Count(uint32_t kind)
{
    for (const auto& counter : COUNTERS)
    {
        if (counter.kind == kind)
        {
            Adjust(m_period.*counter.count, 1);
            Adjust(m_total.*counter.count, 1);
        }
    }
}

void CXarJovLogCounters::Acknowledge(const JovEventCounts& counts)
{
    for (const auto& counter : COUNTERS)
        Adjust(m_total.*counter.count, -int64_t{counts.*counter.count});
}

JovEventCounts CXarJovLogCounters::Restore(const RegistryKey& key, bool bKeepStoredPeriod)
{
    for (const auto& [kind, count, periodValue, totalValue] : COUNTERS)
    {
        Rebase(m_period.*count, m_storedPeriod.*count, bKeepStoredPeriod ? key.ReadDwordOr(periodValue, 0) : 0);
        Rebase(m_total.*count, m_storedTotal.*count, key.ReadDwordOr(totalValue, 0));
    }
    return m_storedTotal;
}

void CXarJovLogCounters::Save(const RegistryKey& key)
{
    for (const auto& [kind, count, periodValue, totalValue] : COUNTERS)
    {
        if (key.WriteDword(periodValue, m_period.*count) == ERROR_SUCCESS)
            m_storedPeriod.*count = m_period.*count;
        if (key.WriteDword(totalValue, m_total.*count) == ERROR_SUCCESS)
            m_storedTotal.*count = m_total.*count;
    }
}
