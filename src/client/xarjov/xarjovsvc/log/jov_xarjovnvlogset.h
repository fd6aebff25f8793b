// Merges the network-virus events of an upload into one item for each hour, connection and virus.
#pragma once

#include "common/locks.h"
#include "log/jov_logrecords.h"

#include <string>
#include <vector>

class CXarJovNVLogSet : CNonCopyable
{
public:
    // The item's start time is that of the event.
    void AddNvLog(const SXAR_JOV_NV_LOG_ITEM* item);

    // In the order of their first events. False unless all were written.
    bool WriteNvLogFile(const std::string& path) const;

private:
    // A place in the index: the hash of an item's key, and the item's number plus one (0 while free).
    struct Slot
    {
        uint32_t hash;
        uint32_t number;
    };

    SXAR_JOV_NV_LOG_ITEM& ItemAt(uint32_t number);
    void Append(const SXAR_JOV_NV_LOG_ITEM& item);
    void GrowIndex();

    // The items in blocks that never move, and an open index over them that keeps their hashes, so that
    // neither a look-up nor a growing index has to reach the items of a large upload.
    std::vector<std::vector<SXAR_JOV_NV_LOG_ITEM>> m_blocks;
    uint32_t m_count = 0;
    std::vector<Slot> m_index;
};
