// The benchmarks. Each runs in the started service, adds its rows to the table, and throws when the module
// or the floor has not done its work.
#pragma once

#include "benchmarks/table.h"

#include <algorithm>

struct Scale
{
    int divisor;

    int Work(int full) const { return full / divisor; }
    int Rounds(int full) const { return std::max(full / divisor, 1); }
};

void MeasureDiagnostics(const Table& table, Scale scale);
void MeasureApplication(const Table& table, Scale scale);
void MeasureEvents(const Table& table, Scale scale);
void MeasureFlush(const Table& table, Scale scale);
void MeasureExtract(const Table& table, Scale scale);
void MeasureMerge(const Table& table, Scale scale);
