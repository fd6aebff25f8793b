// Merges the network-virus events of an upload into one item for each hour, connection and virus.
#pragma once

#include "common/locks.h"
#include "log/jov_logrecords.h"

#include <deque>
#include <string>
#include <unordered_set>

class CXarJovNVLogSet : CNonCopyable
{
public:
    // The item's start time is that of the event.
    void AddNvLog(const SXAR_JOV_NV_LOG_ITEM* item);

    // In the order of their first events. False unless all were written.
    bool WriteNvLogFile(const std::string& path) const;

private:
    struct HashOfEvent
    {
        size_t operator()(const SXAR_JOV_NV_LOG_ITEM* item) const;
    };
    struct IsSameEvent
    {
        bool operator()(const SXAR_JOV_NV_LOG_ITEM* left, const SXAR_JOV_NV_LOG_ITEM* right) const;
    };

    std::deque<SXAR_JOV_NV_LOG_ITEM> m_items;
    std::unordered_set<SXAR_JOV_NV_LOG_ITEM*, HashOfEvent, IsSameEvent> m_index;
};
