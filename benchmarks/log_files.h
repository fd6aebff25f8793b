// Records and files of the firewall log, for the benchmarks to fill and to look into.
#pragma once

#include "log/jov_logfiles.h"

using LogRecords = std::vector<SXAR_JOV_LOG_ITEM>;

// Blocked connections within one hour of a past day, each with a remote address of its own.
// Every other one is outbound.
LogRecords MakeRecords(int count, int daysAgo);

std::string_view BytesOfAll(const LogRecords& records);
std::string DailyFileOf(const LogRecords& records);
void WriteDailyFile(const LogRecords& records);

// Both delete what they have read. The daily files come as one, oldest first.
std::string TakeFile(const std::string& path);
std::string TakeDailyFiles();
