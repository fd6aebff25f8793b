// XarJov.log, the optional copy of the firewall log with one line of text for each record.
#pragma once

#include "log/jov_logrecords.h"

#include <ctime>

// Appends the record's line. A failure is logged.
bool FlushBromLog(const SXAR_JOV_LOG_ITEM& record, const tm& localTime);
