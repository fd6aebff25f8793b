// Records and files of the firewall log, for the benchmarks to fill and to look into.
#pragma once

#include "log/jov_logfiles.h"

#include <functional>

using LogRecords = std::vector<SXAR_JOV_LOG_ITEM>;

// As much as the module reads or writes in one call.
inline constexpr size_t TRANSFER_BYTES = RECORDS_PER_TRANSFER * sizeof(SXAR_JOV_LOG_ITEM);

// Blocked connections within one hour of a past day, each with a remote address of its own.
// Every other one is outbound.
LogRecords MakeRecords(int count, int daysAgo);

std::string_view BytesOfAll(const LogRecords& records);
std::string DailyFileOf(const LogRecords& records);
void WriteDailyFile(const LogRecords& records);

// Hands the file's bytes to `take` piece by piece, and deletes it.
void ConsumeFile(const std::string& path, const std::function<void(std::string_view)>& take);

// Throws unless the file holds exactly these bytes, and deletes it.
void ConsumeExpectedFile(const std::string& path, std::string_view expected);
