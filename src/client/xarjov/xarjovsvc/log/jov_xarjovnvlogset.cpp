#include "log/jov_xarjovnvlogset.h"

#include "common/debug_log.h"
#include "common/text.h"
#include "log/jov_logfiles.h"

#include <tuple>

namespace
{

auto KeyOf(const SXAR_JOV_NV_LOG_ITEM& item)
{
    return std::tuple(item.dwStartTime, item.dwDirection, TextOf(item.szSourceAddress),
                      TextOf(item.szDestinationAddress), TextOf(item.szEventMessage));
}

} // namespace

size_t CXarJovNVLogSet::HashOfEvent::operator()(const SXAR_JOV_NV_LOG_ITEM* item) const
{
    size_t hash = 0;
    const auto mix = [&](auto field) { hash = hash * 31 + std::hash<decltype(field)>{}(field); };
    std::apply([&](const auto&... fields) { (mix(fields), ...); }, KeyOf(*item));
    return hash;
}

bool CXarJovNVLogSet::IsSameEvent::operator()(const SXAR_JOV_NV_LOG_ITEM* left, const SXAR_JOV_NV_LOG_ITEM* right) const
{
    return KeyOf(*left) == KeyOf(*right);
}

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
    if (const auto known = m_index.find(&hourly); known != m_index.end())
        ++(*known)->dwCount;
    else
        m_index.insert(&m_items.emplace_back(hourly));
}

bool CXarJovNVLogSet::WriteNvLogFile(const std::string& path) const
{
    CXarJovLogFile file;
    if (!file.CreateEmpty(path))
        return false;

    std::vector<SXAR_JOV_NV_LOG_ITEM> batch;
    for (auto next = m_items.begin(); next != m_items.end(); next += batch.size())
    {
        batch.assign(next, next + std::min<size_t>(m_items.end() - next, RECORDS_PER_TRANSFER));
        if (!file.WriteAll(std::as_bytes(std::span(batch))))
            return false;
    }
    return true;
}
