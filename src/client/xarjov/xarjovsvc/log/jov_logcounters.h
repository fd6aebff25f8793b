// The six event counters, which outlast the process in the registry.
#pragma once

#include "common/registry.h"
#include "log/jov_logrecords.h"

// The counter that a record adds to.
enum JovLogKind : uint32_t
{
    JOV_LOG_KIND_FILTER = 1,
    JOV_LOG_KIND_IDS = 2,
    JOV_LOG_KIND_NET_VIRUS = 4,
};

// Guarded by the log manager's lock.
class CXarJovLogCounters
{
public:
    // Other kinds are not counted.
    void Count(uint32_t kind);

    SXAR_JOV_LOG_COUNT Report(uint32_t time) const { return {time, m_period, m_total}; }
    void EndPeriod() { m_period = {}; }
    void Acknowledge(const JovEventCounts& counts);

    // Takes over the stored counters, and keeps what has been counted since the last Restore or Save: events
    // arrive before the log's thread starts. Returns the stored totals.
    JovEventCounts Restore(const RegistryKey& key, bool bKeepStoredPeriod);
    void Save(const RegistryKey& key);
    bool IsSaved() const { return m_period == m_storedPeriod && m_total == m_storedTotal; }

private:
    JovEventCounts m_period{};
    JovEventCounts m_total{};

    // How much of those the registry holds.
    JovEventCounts m_storedPeriod{};
    JovEventCounts m_storedTotal{};
};
