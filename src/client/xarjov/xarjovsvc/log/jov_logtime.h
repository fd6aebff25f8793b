// Arithmetic on the log's 32-bit times that does not wrap.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

inline constexpr uint32_t SECONDS_PER_MINUTE = 60;
inline constexpr uint32_t SECONDS_PER_HOUR = 3600;
inline constexpr int64_t SECONDS_PER_DAY = 86400;

// A local date as year * 10000 + month * 100 + day, so that later dates are larger.
using LogDate = int;
inline constexpr LogDate NO_LOG_DATE = 0;

uint32_t LogTimeNow();
std::optional<tm> LocalTimeOf(uint32_t time);
LogDate DateOf(const tm& localTime);
LogDate LocalDateOf(uint32_t time);

// The date that many days later, or earlier for a negative number.
LogDate AddDays(LogDate date, int days);

// Stops at 0.
uint32_t SecondsBefore(uint32_t time, int64_t seconds);

// Also true when the clock was set back behind `since`, or the work would rest until it has caught up.
bool HasElapsed(uint32_t since, uint32_t now, uint32_t seconds);

// For a time that was taken a while ago: `boundary` if the clock has passed that meanwhile, else the time itself.
uint32_t CatchUp(uint32_t time, uint32_t boundary);
