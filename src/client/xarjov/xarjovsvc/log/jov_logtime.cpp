/*
 * Converts the log's UTC seconds to local calendar dates, and compares or shifts times without
 * unsigned wraparound. The current time comes from g_seam.
 */
#include "log/jov_logtime.h"

#include "common/seam.h"

#include <chrono>

uint32_t LogTimeNow()
{
    return static_cast<uint32_t>(g_seam.Now());
}

std::optional<tm> LocalTimeOf(uint32_t time)
{
    const __time64_t seconds = time;
    tm localTime;
    return _localtime64_s(&localTime, &seconds) == 0 ? std::optional(localTime) : std::nullopt;
}

LogDate DateOf(const tm& localTime)
{
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 5 give 20240305.
    return (localTime.tm_year + 1900) * 10000 + (localTime.tm_mon + 1) * 100 + localTime.tm_mday;
}

LogDate LocalDateOf(uint32_t time)
{
    const std::optional<tm> localTime = LocalTimeOf(time);
    return localTime ? DateOf(*localTime) : NO_LOG_DATE;
}

LogDate AddDays(LogDate date, int days)
{
    using namespace std::chrono;
    // Counting in sys_days carries across month ends and leap days: 20240301 minus one day is
    // 20240229.
    const year_month_day later{sys_days(year(date / 10000) / (date / 100 % 100) / (date % 100)) +
                               std::chrono::days(days)};
    return static_cast<int>(later.year()) * 10000 + static_cast<int>(static_cast<unsigned>(later.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(later.day()));
}

uint32_t SecondsBefore(uint32_t time, int64_t seconds)
{
    return seconds < time ? static_cast<uint32_t>(time - seconds) : 0;
}

bool HasElapsed(uint32_t since, uint32_t now, uint32_t seconds)
{
    return now < since || now - since >= seconds;
}

uint32_t CatchUp(uint32_t time, uint32_t boundary)
{
    // With time 100 and boundary 150, a clock at 160 gives 150, one at 140 gives 100.
    return time < boundary && boundary <= LogTimeNow() ? boundary : time;
}
