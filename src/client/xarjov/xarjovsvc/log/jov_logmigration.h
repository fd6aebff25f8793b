// Brings daily files of the older record form up to date.
#pragma once

// The number of files converted. Each original stays beside its successor, with "_" before its name.
int MigrateLogFile();
