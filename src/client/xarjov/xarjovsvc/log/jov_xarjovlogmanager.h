// The firewall log: counts and queues records, stores them once a minute, raises alerts and drives the uploads.
#pragma once

#include "base/jov_state.h"
#include "log/jov_logcounters.h"
#include "log/jov_logfiles.h"
#include "log/jov_logtime.h"
#include "server/libtimezone/time_zone.h"

#include <deque>
#include <span>

inline constexpr uint32_t JOV_LOG_REPORT_TYPE_ALL = 1;
inline constexpr uint32_t JOV_LOG_REPORT_TYPE_NV = 2;

class CXarJovLogExtract;

class CXarJovLogManager : CNonCopyable
{
public:
    CXarJovLogManager();

    // Ends the thread, whether or not the exit event is signalled, saves the counters and flushes.
    ~CXarJovLogManager() override;

    // Starts the thread, which runs until the exit event, unless it is there already. Never waits for its work.
    void StartLogManager();

    // `kind` is a JovLogKind. Always 0, also for a record over the daily limit.
    int AddJovLog(uint32_t kind, const SXAR_JOV_LOG_ITEM* record);
    void FlushLog();
    void ResetTotalCount(uint32_t filter, uint32_t ids, uint32_t netVirus);

    void SetAlertEnabled(bool bEnable) { m_bEnableAlert = bEnable; }
    void SetActiveReportEnabled(bool bEnable) { m_bEnableActiveReport = bEnable; }
    void SetActiveLogReportFrequency(uint32_t seconds) { m_dwActiveLogReportFrequency = seconds; }
    void SetLogKeepDay(uint32_t days);

    // An upload claims its report type until SetLogDataReportResult; meanwhile further requests are dropped.
    bool IsLastFWLogReportFinished() const;
    bool IsLastNVLogReportFinished() const;
    void RequestLogData(uint32_t maxDuration);
    void RequestNetVirusLogData();
    void SetLogDataReportResult(bool bSuccess, uint32_t reportType);

    // Has the thread upload both types as soon as the listener gives a ticket.
    void NeedToSendJOVLogData(uint32_t maxDuration);

private:
    // A queued record. Its marks let a flush go on where an earlier one failed or was terminated.
    struct SXAR_JOV_LOG_SET
    {
        SXAR_JOV_LOG_ITEM sJovLogItem;
        bool bStored = false;    // in its daily file
        bool bPublished = false; // in the text log and as an alert
        bool bTakenBack = false; // from a file of an earlier load
    };
    using LogQueue = std::deque<SXAR_JOV_LOG_SET>;

    // A file whose records were taken back. It stays, and is held open, until they are safe elsewhere.
    struct TakenFile
    {
        std::string path;
        CXarJovLogFile file;
    };

    static constexpr uint32_t NOT_REOPENED = UINT32_MAX;

    // The state of one report type. Its windows follow each other without gap or overlap.
    struct Upload
    {
        const char* name;
        const char* collectionTimeValue;
        std::atomic<bool> bBusy = false;
        std::atomic<uint32_t> collectionTime = 0;        // the end of the last window
        std::atomic<uint32_t> earlierCollectionTime = 0; // the same without the upload under way

        // The earliest time of a record that reached its daily file behind the windows; the next window starts there.
        std::atomic<uint32_t> reopenedAt = NOT_REOPENED;
    };

    enum class UploadOutcome
    {
        Failed,
        NothingToSend,
        Announced,
    };

    // jov_xarjovlogmanager.cpp
    void ReadSettings();
    void CountTodaysRecords();
    void DeleteLog(uint32_t now) const;
    uint32_t GetOldestKeptTime(uint32_t now) const;

    // jov_logflush.cpp
    void Flush(bool bMakeAlerts);
    void StoreRecords();
    static void StoreRecordsOfDay(LogDate date, LogQueue::iterator first, LogQueue::iterator last);
    void ReopenWindowsForTakenBackRecords();
    void PublishRecords(bool bMakeAlerts);
    void KeepUnstoredRecords();
    void SendAlerts();
    void SaveUnstoredRecords();
    void TakeBackUnstoredRecords();
    void TakeBackRecordsOf(const std::string& path, bool bMoveAway);
    void DeleteTakenFiles();

    // jov_logthread.cpp
    bool StopThread();
    void jov_LogManagerThread();
    bool StayOnDuty();
    void WorkUntilStopped();
    void DoMinuteWork();
    void DeleteLogOnNewDay(uint32_t now);
    void ScheduleActiveReport(uint32_t now);
    void SendHourlyNetVirusLog(uint32_t now);
    void SendWaitingLogs(uint32_t now);
    uint32_t GetLastReportTime() const { return m_dwLastReportTime; }
    uint32_t GetLastCollectionTime() const { return m_firewallUpload.collectionTime; }
    uint32_t GetLastNVCollectionTime() const { return m_netVirusUpload.collectionTime; }
    uint32_t GetActiveLogReportFrequency() const { return m_dwActiveLogReportFrequency; }
    bool IsActiveReportEnabled() const { return m_bEnableActiveReport; }

    // jov_logcountreport.cpp
    uint32_t GetLastReportStatus();
    uint32_t ResumeCounting(const RegistryKey& key, uint32_t now);
    void SendHourlyCounts(uint32_t now);
    void SetLastReportTime(uint32_t time);
    void SaveCounters();
    SXAR_JOV_LOG_COUNT MakeLogCountData(uint32_t time);

    // jov_logupload.cpp
    Upload& UploadOf(uint32_t reportType);
    bool SetLogDataReportingFlag(uint32_t reportType, bool bBusy);
    void ReportLogData(uint32_t maxDuration, uint32_t now);
    void ReportNetVirusLogData(uint32_t now);
    UploadOutcome UploadWindow(uint32_t earliest, uint32_t now, uint32_t reportType);
    UploadOutcome MakeLogDataAndLogCount(uint32_t start, uint32_t end, uint32_t reportType);
    bool FillExtract(CXarJovLogExtract& extract);
    bool AnnouncePack(const std::string& packPath, uint32_t end, uint32_t reportType);
    void ReopenWindowsFor(std::span<const SXAR_JOV_LOG_ITEM> records);

    // jov_logticket.cpp
    bool IsWaitingToSendJOVLogData(uint32_t* maxDuration) const;
    static uint32_t RequestToSendJOVLogData();
    void FinishToSendJOVLogData();

    std::atomic<uint32_t> m_dwReportInterval = 3600000; // milliseconds
    std::atomic<uint32_t> m_dwLogKeepDay = 7;
    std::atomic<uint32_t> m_dwActiveLogReportFrequency = SECONDS_PER_HOUR;
    std::atomic<bool> m_bEnableActiveReport = false;
    std::atomic<bool> m_bEnableAlert = false;
    DWORD m_dwOneDayMaxLogCount = 50000;

    // Sends the alerts that flushes made, one after another and outside m_lock. Taken before m_lock.
    CXarJovLock m_alertLock;

    // The lock guards this block, the daily files, the extracts and the moves of windows back.
    CXarJovLock m_lock;
    LogQueue m_queue;
    std::deque<SXAR_JOV_ALERT> m_alerts;
    std::vector<TakenFile> m_takenFiles;
    CXarJovLogCounters m_counters;
    LogDate m_today = NO_LOG_DATE;
    uint32_t m_dwTodayTotalCount = 0;
    uint32_t m_extractedUntil = 0; // the latest end of a window of either type

    Upload m_firewallUpload{"FW", "LastCollectionTime"};
    Upload m_netVirusUpload{"NV", "LastNVCollectionTime"};
    std::atomic<bool> m_bNeedToUploadJOVLogData = false;
    std::atomic<uint32_t> m_dwLargestLogDuration = 0;

    // Only the thread uses these three.
    uint32_t m_dwLastReportTime = 0;
    bool m_bLastReportAllZero = false;
    LogDate m_lastCleanUpDate = NO_LOG_DATE;

    // Other programs watch the exit event, so the manager ends its thread by an event of its own.
    UniqueHandle m_stopEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CXarJovThread m_thread;

    // Set from the thread's start until it has decided to end.
    CXarJovLock m_dutyLock;
    bool m_bOnDuty = false;
};

extern constinit ModuleObject<CXarJovLogManager> g_lpJovLog;

// Shifts the times of uploaded records. Used only under the log manager's lock.
extern constinit ModuleObject<CTimeZone> g_lpTimeZone;
