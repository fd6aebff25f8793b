// The table that ./bench prints, a row as soon as it is measured.
#pragma once

#include "benchmarks/measure.h"

#include <string>

class Table
{
public:
    // Prints the heading. Without `judge`, no row says whether it held.
    explicit Table(bool judge);

    // The target is the greatest ratio of the module's figure to the floor's. For times that is the median
    // ratio of the rounds, which need not be the ratio of the two median times beside it.
    void AddTimes(const std::string& work, Medians seconds, double target) const;
    void AddMemory(const std::string& work, double bytes, double floorBytes, double target) const;

    void AddMemoryUnder(const std::string& work, double bytes, double limitBytes) const;

    // For information: there is no target.
    void AddTimes(const std::string& work, Medians seconds) const;

private:
    const char* Verdict(bool held) const;

    bool m_judge;
};

inline constexpr double MEBIBYTE = 1024 * 1024;

// "50,000"
std::string Grouped(int count);
