// An upload from its claim to the host's result.
#include "base/jov_settings.h"
#include "common/boundary.h"
#include "common/text.h"
#include "log/jov_logextract.h"
#include "log/jov_xarjovlogmanager.h"

namespace
{

// A server that hands out tickets expects an upload for each, even an empty one.
bool AreTicketsEnabled()
{
    RegistryKey key;
    jov_OpenClientKey(KEY_READ, key, JOV_KEY_MISC);
    return key.ReadDwordOr("EnableJOVLogUploadingTicket", 0) != 0;
}

bool IsNetVirusReportEnabled()
{
    RegistryKey key;
    jov_OpenClientKey(KEY_READ, key, JOV_KEY_JOV);
    return key.ReadDwordOr("EnableNetVirusLogReport", 0) == 1;
}

// Asked once for an extract, so that all its records are shifted alike.
uint32_t GetUploadTimeShift()
{
    uint32_t shift = 0;
    if (g_lpTimeZone)
        g_lpTimeZone->AdjustByUTCDiff(&shift);
    return shift;
}

} // namespace

CXarJovLogManager::Upload& CXarJovLogManager::UploadOf(uint32_t reportType)
{
    return reportType == JOV_LOG_REPORT_TYPE_ALL ? m_firewallUpload : m_netVirusUpload;
}

bool CXarJovLogManager::IsLastFWLogReportFinished() const
{
    const bool bBusy = m_firewallUpload.bBusy;
    XAR_LOG(LOG_I, "CXarJovLogManager::[IsLastFWLogReportFinished] FW log report flag is %d", bBusy);
    return !bBusy;
}

bool CXarJovLogManager::IsLastNVLogReportFinished() const
{
    const bool bBusy = m_netVirusUpload.bBusy;
    XAR_LOG(LOG_I, "CXarJovLogManager::[IsLastFWLogReportFinished] NV log report flag is %d", bBusy);
    return !bBusy;
}

// False when a claim is refused.
bool CXarJovLogManager::SetLogDataReportingFlag(uint32_t reportType, bool bBusy)
{
    if (reportType != JOV_LOG_REPORT_TYPE_ALL && reportType != JOV_LOG_REPORT_TYPE_NV)
        return true;

    Upload& upload = UploadOf(reportType);
    if (upload.bBusy.exchange(bBusy) && bBusy)
    {
        XAR_LOG(LOG_FATAL,
                "CXarJovLogManager::SetLogDataReportingFlag() can't set %s log data reporting flag, because the flag "
                "is set.",
                upload.name);
        return false;
    }
    XAR_LOG(LOG_FATAL,
            "CXarJovLogManager::SetLogDataReportingFlag():Prepare to call InterlockedExchange(%slogReportFlag)",
            upload.name);
    XAR_LOG(LOG_FATAL, "CXarJovLogManager::SetLogDataReportingFlag(): Set %s flag to %d", upload.name, bBusy);
    return true;
}

void CXarJovLogManager::RequestLogData(uint32_t maxDuration)
{
    ReportLogData(maxDuration, LogTimeNow());
}

void CXarJovLogManager::RequestNetVirusLogData()
{
    ReportNetVirusLogData(LogTimeNow());
}

void CXarJovLogManager::ReportLogData(uint32_t maxDuration, uint32_t now)
{
    if (!SetLogDataReportingFlag(JOV_LOG_REPORT_TYPE_ALL, true))
    {
        XAR_LOG(LOG_FATAL,
                "CXarJovLogManager::ReportLogData(dwMaxDuration = %d) last FW log report is not finished, drop this "
                "request.",
                maxDuration);
        return;
    }

    XAR_LOG(LOG_FATAL, "CXarJovLogManager::ReportLogData(dwMaxDuration = %d)", maxDuration);
    const UploadOutcome outcome = UploadWindow(SecondsBefore(now, maxDuration), now, JOV_LOG_REPORT_TYPE_ALL);
    if (outcome == UploadOutcome::Failed)
        XAR_LOG(LOG_FATAL, "CXarJovLogManager::ReportLogData(...) fail to report log data.");
    else if (outcome == UploadOutcome::NothingToSend)
        XAR_LOG(LOG_FATAL, "CXarJovLogManager::ReportLogData(...) No log data.");
}

void CXarJovLogManager::ReportNetVirusLogData(uint32_t now)
{
    XAR_LOG(LOG_FATAL, "CXarJovLogManager::ReportNetVirusLogData()");
    if (!IsNetVirusReportEnabled())
    {
        XAR_LOG(LOG_FATAL, "CXarJovLogManager::ReportNetVirusLogData() No need to report NV log.");
        return;
    }
    if (!LocalTimeOf(now))
    {
        XAR_LOG(LOG_FATAL, "CXarJovLogManager::ReportNetVirusLogData() fail to get local time.");
        return;
    }
    if (!SetLogDataReportingFlag(JOV_LOG_REPORT_TYPE_NV, true))
    {
        XAR_LOG(LOG_FATAL,
                "CXarJovLogManager::ReportNetVirusLogData() last NV log report is not finished, drop this request.");
        return;
    }

    const UploadOutcome outcome = UploadWindow(GetOldestKeptTime(now), now, JOV_LOG_REPORT_TYPE_NV);
    if (outcome == UploadOutcome::Failed)
        XAR_LOG(LOG_FATAL, "CXarJovLogManager::ReportNetVirusLogData(...) fail to report net virus log data.");
    else if (outcome == UploadOutcome::NothingToSend)
        XAR_LOG(LOG_FATAL, "CXarJovLogManager::ReportNetVirusLogData(...) No network virus log.");
}

// Uploads what is new since the last window. Releases the caller's claim unless the host has a result to report.
CXarJovLogManager::UploadOutcome CXarJovLogManager::UploadWindow(uint32_t earliest, uint32_t now, uint32_t reportType)
{
    Upload& upload = UploadOf(reportType);

    // Records of an earlier load that reach their daily files now move the start of this window back.
    FlushLog();
    const uint32_t last = upload.collectionTime;
    const uint32_t earlier = std::min(last, upload.reopenedAt.exchange(NOT_REOPENED));
    upload.earlierCollectionTime = earlier;

    // Another thread's upload may have come and gone since `now` was taken.
    const uint32_t end = CatchUp(now, earlier);

    // A clock that was set back after an upload leaves its end ahead. A window from there would be empty, and what
    // is stored until the clock gets there would be in none: the window starts as if nothing had gone up yet, also
    // when records taken back have moved it back meanwhile.
    const uint32_t start = last > LogTimeNow() ? earliest : std::max(earliest, earlier);
    const UploadOutcome outcome = GuardBoundary("MakeLogDataAndLogCount", UploadOutcome::Failed,
                                                [&] { return MakeLogDataAndLogCount(start, end, reportType); });

    if (outcome == UploadOutcome::Failed)
        upload.collectionTime = earlier;
    if (outcome != UploadOutcome::Announced)
        SetLogDataReportingFlag(reportType, false);
    return outcome;
}

CXarJovLogManager::UploadOutcome CXarJovLogManager::MakeLogDataAndLogCount(uint32_t start, uint32_t end,
                                                                           uint32_t reportType)
{
    XAR_LOG(LOG_DEBUG, "MakeLogDataAndLogCount >>>");
    CXarJovLogExtract extract(start, end, reportType != JOV_LOG_REPORT_TYPE_ALL);
    const bool bFilled = FillExtract(extract);
    SendAlerts();
    if (!bFilled)
        return UploadOutcome::Failed;

    if (extract.GetCount() == 0 && !AreTicketsEnabled())
    {
        XAR_LOG(LOG_DEBUG, "MakeLogDataAndLogCount: don't need to send log to server... <<<");
        UploadOf(reportType).collectionTime = end;
        return UploadOutcome::NothingToSend;
    }
    if (!extract.Pack() || !AnnouncePack(extract.GetPackPath(), end, reportType))
    {
        XAR_LOG(LOG_DEBUG, "MakeLogDataAndLogCount <<<");
        return UploadOutcome::Failed;
    }
    XAR_LOG(LOG_DEBUG, "MakeLogDataAndLogCount: Send log to server... <<<");
    return UploadOutcome::Announced;
}

bool CXarJovLogManager::FillExtract(CXarJovLogExtract& extract)
{
    const std::lock_guard lock(m_lock);
    m_extractedUntil = CatchUp(extract.GetEnd(), m_extractedUntil);
    Flush(true);
    if (!extract.Begin(GetUploadTimeShift()) || !extract.AddDailyFiles())
        return false;

    // What the flush could not store would reach its daily file only behind this window.
    for (SXAR_JOV_LOG_SET entry : m_queue)
    {
        if (!extract.Add({&entry.sJovLogItem, 1}))
            return false;
    }
    return extract.Finish();
}

// False when the listener was not reached: no result will come for such an upload.
bool CXarJovLogManager::AnnouncePack(const std::string& packPath, uint32_t end, uint32_t reportType)
{
    // Before the send, since the host may answer at once.
    UploadOf(reportType).collectionTime = end;

    SXAR_JOV_LOG_REPORT report{.count = MakeLogCountData(end)};
    CopyText(report.szPackPath, MAX_PATH + 1, packPath);
    const bool bAll = reportType == JOV_LOG_REPORT_TYPE_ALL;
    return static_cast<bool>(
        jov_SendIpc(bAll ? IPC_CMD_FWL_SEND_LOG_DATA : IPC_CMD_FWL_SEND_NV_LOG_DATA, BytesOf(report)));
}

// Records that reach the log only after the window of their time has gone up would be in no later window. The next
// window of each type starts at the oldest of them instead, and may bring some of its records a second time. One of a
// day that the log no longer keeps moves nothing, as no window could bring it. Called under the lock.
void CXarJovLogManager::ReopenWindowsFor(std::span<const SXAR_JOV_LOG_ITEM> records)
{
    const uint32_t oldestKept = GetOldestKeptTime(LogTimeNow());
    for (const uint32_t reportType : {JOV_LOG_REPORT_TYPE_ALL, JOV_LOG_REPORT_TYPE_NV})
    {
        Upload& upload = UploadOf(reportType);
        const uint32_t next = std::min(upload.collectionTime.load(), upload.reopenedAt.load());
        uint32_t oldest = next;
        for (const SXAR_JOV_LOG_ITEM& record : records)
        {
            if ((reportType == JOV_LOG_REPORT_TYPE_ALL || record.wEventType == JOV_LOG_EVENT_NETWORK_VIRUS) &&
                record.dwTime >= oldestKept)
                oldest = std::min(oldest, record.dwTime);
        }
        if (oldest == next)
            continue;

        // An upload under way ends its window where it was going to, and leaves this for the next. Stored too, for a
        // start, which reads the stored time again, and a failed upload, which goes back to it.
        upload.reopenedAt = oldest;
        upload.earlierCollectionTime = std::min(upload.earlierCollectionTime.load(), oldest);
        DWORD stored = oldest;
        jov_GetJovRegValue(upload.collectionTimeValue, stored);
        jov_SetJovRegValue(upload.collectionTimeValue, std::min<uint32_t>(stored, oldest));
        XAR_LOG(LOG_I, "CXarJovLogManager::ReopenWindowsFor() %s log data from %d goes again", upload.name, oldest);
    }
}

void CXarJovLogManager::SetLogDataReportResult(bool bSuccess, uint32_t reportType)
{
    Upload& upload = UploadOf(reportType);
    if (upload.collectionTime == 0)
    {
        XAR_LOG(LOG_FATAL, "CXarJovLogManager::SetLogDataReportResult(bSuccess = %d) Log data report time is zero.",
                bSuccess);
        return;
    }

    XAR_LOG(LOG_DEBUG, "CXarJovLogManager::SetLogDataReportResult(bSuccess = %d, eReportType= %s)", bSuccess,
            reportType == JOV_LOG_REPORT_TYPE_NV ? "JOV_LOG_REPORT_TYPE_NV" : "JOV_LOG_REPORT_TYPE_ALL(FW+IDS)");
    if (bSuccess)
    {
        // Under the lock, so that a window that a flush reopens meanwhile is stored as reopened.
        const std::lock_guard lock(m_lock);
        upload.earlierCollectionTime = upload.collectionTime.load();
        jov_SetJovRegValue(upload.collectionTimeValue,
                           std::min(upload.collectionTime.load(), upload.reopenedAt.load()));
    }
    else
    {
        // Nothing is stored until a first upload has succeeded.
        DWORD lastSuccess = upload.earlierCollectionTime;
        jov_GetJovRegValue(upload.collectionTimeValue, lastSuccess);
        upload.collectionTime = lastSuccess;
    }
    SetLogDataReportingFlag(reportType, false);
}
