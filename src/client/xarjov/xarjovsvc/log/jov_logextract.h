// Cuts the records of a time window out of the daily files, into the file that an upload packs.
#pragma once

#include "log/jov_logfiles.h"
#include "log/jov_xarjovnvlogset.h"

// Every step answers false when the extract cannot become whole.
class CXarJovLogExtract : CNonCopyable
{
public:
    // For the records with start <= time < end: all of them as they are, or the network viruses merged.
    CXarJovLogExtract(uint32_t start, uint32_t end, bool bNetVirus);

    // `timeShift` is added to every time that goes into the extract.
    bool Begin(uint32_t timeShift);
    bool AddDailyFiles();

    // Takes the records of the window, and uses `records` as its scratch space.
    bool Add(std::span<SXAR_JOV_LOG_ITEM> records);
    bool Finish();

    uint32_t GetEnd() const { return m_end; }
    uint32_t GetCount() const { return m_count; }
    std::string GetPath() const;

    // Packs the finished extract into the file of GetPackPath.
    bool Pack() const;
    std::string GetPackPath() const;

private:
    bool AddDailyFile(const JovDailyFile& dailyFile, std::span<SXAR_JOV_LOG_ITEM> buffer);
    bool IsWanted(const SXAR_JOV_LOG_ITEM& record) const;

    uint32_t m_start;
    uint32_t m_end;
    bool m_bNetVirus;
    LogDate m_firstDate;
    LogDate m_lastDate;
    uint32_t m_timeShift = 0;
    uint32_t m_count = 0;
    CXarJovLogFile m_file;
    CXarJovNVLogSet m_netViruses;
};
