// Brings daily files of the older record form up to date.
#pragma once

#include "log/jov_logrecords.h"
#include "log/jov_logtime.h"

void ConvertOldLogRecord(SXAR_JOV_LOG_ITEM& record, const SXAR_JOV_OLD_LOG_ITEM& old);

// Whether the bytes of a daily file of that date read as a record of the older form: both marks, and a time within a
// day of that date, since the time zone may have moved since the record was written. Only such records are taken.
bool IsOldLogRecordOfDay(const SXAR_JOV_OLD_LOG_ITEM& old, LogDate fileDate);

// The number of files converted. Each original stays beside its successor, with "_" before its name.
int MigrateLogFile();
