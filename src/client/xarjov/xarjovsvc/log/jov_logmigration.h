// Brings daily files of the older record form up to date.
#pragma once

#include "log/jov_logrecords.h"

void ConvertOldLogRecord(SXAR_JOV_LOG_ITEM& record, const SXAR_JOV_OLD_LOG_ITEM& old);

// The number of files converted. Each original stays beside its successor, with "_" before its name.
int MigrateLogFile();
