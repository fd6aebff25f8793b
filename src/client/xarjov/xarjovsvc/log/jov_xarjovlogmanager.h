// The firewall log: counts and queues records, stores them once a minute, raises alerts and drives the uploads.
#pragma once

#include "base/jov_state.h"
#include "log/jov_logrecords.h"
#include "server/libtimezone/time_zone.h"

// The counter that a record adds to.
enum JovLogKind : uint32_t
{
    JOV_LOG_KIND_FILTER = 1,
    JOV_LOG_KIND_IDS = 2,
    JOV_LOG_KIND_NET_VIRUS = 4,
};

inline constexpr uint32_t JOV_LOG_REPORT_TYPE_ALL = 1;
inline constexpr uint32_t JOV_LOG_REPORT_TYPE_NV = 2;

class CXarJovLogManager : CNonCopyable
{
public:
    CXarJovLogManager();

    // Ends the thread, whether or not the exit event is signalled, saves the counters and flushes.
    ~CXarJovLogManager() override;

    // Starts the thread, which runs until the exit event. May be called again after that.
    void StartLogManager();

    int AddJovLog(uint32_t kind, const SXAR_JOV_LOG_ITEM* record);
    void FlushLog();
    void ResetTotalCount(uint32_t filter, uint32_t ids, uint32_t netVirus);

    void SetAlertEnabled(bool bEnable);
    void SetActiveReportEnabled(bool bEnable);
    void SetActiveLogReportFrequency(uint32_t seconds);
    void SetLogKeepDay(uint32_t days);

    bool IsLastFWLogReportFinished() const;
    bool IsLastNVLogReportFinished() const;
    void RequestLogData(uint32_t maxDuration);
    void RequestNetVirusLogData();
    void NeedToSendJOVLogData(uint32_t maxDuration);
    void SetLogDataReportResult(bool bSuccess, uint32_t reportType);
};

extern constinit ModuleObject<CXarJovLogManager> g_lpJovLog;

// Shifts the times of uploaded records. Used only under the log manager's lock.
extern constinit ModuleObject<CTimeZone> g_lpTimeZone;
