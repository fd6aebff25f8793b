#include "log/jov_xarjovnvlogset.h"

#include "common/debug_log.h"
#include "common/text.h"
#include "log/jov_logfiles.h"

#include <tuple>

namespace
{

constexpr size_t ITEMS_PER_BLOCK = RECORDS_PER_TRANSFER;
constexpr size_t FIRST_INDEX_SIZE = 64; // a power of two, as every size of the index

auto KeyOf(const SXAR_JOV_NV_LOG_ITEM& item)
{
    return std::tuple(item.dwStartTime, item.dwDirection, TextOf(item.szSourceAddress),
                      TextOf(item.szDestinationAddress), TextOf(item.szEventMessage));
}

// Every bit of it depends on every field, so that its low bits can choose the place in the index.
uint32_t HashOf(const SXAR_JOV_NV_LOG_ITEM& item)
{
    constexpr uint64_t SPREAD = 0xFF51AFD7ED558CCD;
    constexpr int HALF = 32;

    uint64_t hash = 0;
    const auto mix = [&](auto field) { hash = hash * 31 + std::hash<decltype(field)>{}(field); };
    std::apply([&](const auto&... fields) { (mix(fields), ...); }, KeyOf(item));
    hash = (hash ^ hash >> HALF) * SPREAD;
    return static_cast<uint32_t>(hash ^ hash >> HALF);
}

} // namespace

void CXarJovNVLogSet::AddNvLog(const SXAR_JOV_NV_LOG_ITEM* item)
{
    if (!item)
    {
        XAR_LOG(LOG_DEBUG, "CXarJovNVLogSet::AddNvLog() invalid log item.");
        return;
    }
    const std::optional<tm> localTime = LocalTimeOf(item->dwStartTime);
    if (!localTime)
        return;

    SXAR_JOV_NV_LOG_ITEM hourly = *item;
    hourly.dwStartTime = SecondsBefore(item->dwStartTime, localTime->tm_min * SECONDS_PER_MINUTE + localTime->tm_sec);
    hourly.dwEndTime = hourly.dwStartTime + SECONDS_PER_HOUR;

    // At most half full, so that a search soon meets a free place.
    if ((m_count + 1) * 2 > m_index.size())
        GrowIndex();
    const uint32_t hash = HashOf(hourly);
    const size_t mask = m_index.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask)
    {
        Slot& slot = m_index[at];
        if (slot.number == 0)
        {
            slot = {hash, m_count + 1};
            Append(hourly);
            return;
        }
        if (slot.hash == hash && KeyOf(ItemAt(slot.number - 1)) == KeyOf(hourly))
        {
            ++ItemAt(slot.number - 1).dwCount;
            return;
        }
    }
}

bool CXarJovNVLogSet::WriteNvLogFile(const std::string& path) const
{
    CXarJovLogFile file;
    return file.CreateEmpty(path) && std::ranges::all_of(m_blocks, [&](const std::vector<SXAR_JOV_NV_LOG_ITEM>& block) {
               return file.WriteAll(std::as_bytes(std::span(block)));
           });
}

SXAR_JOV_NV_LOG_ITEM& CXarJovNVLogSet::ItemAt(uint32_t number)
{
    return m_blocks[number / ITEMS_PER_BLOCK][number % ITEMS_PER_BLOCK];
}

void CXarJovNVLogSet::Append(const SXAR_JOV_NV_LOG_ITEM& item)
{
    if (m_blocks.empty() || m_blocks.back().size() == ITEMS_PER_BLOCK)
        m_blocks.emplace_back().reserve(ITEMS_PER_BLOCK);
    m_blocks.back().push_back(item);
    ++m_count;
}

void CXarJovNVLogSet::GrowIndex()
{
    std::vector<Slot> old(std::max(m_index.size() * 2, FIRST_INDEX_SIZE));
    m_index.swap(old);
    const size_t mask = m_index.size() - 1;
    for (const Slot& slot : old)
    {
        if (slot.number == 0)
            continue;
        size_t at = slot.hash & mask;
        while (m_index[at].number != 0)
            at = (at + 1) & mask;
        m_index[at] = slot;
    }
}
