#include "benchmarks/table.h"

#include "common/checked_format.h"

#include <cstdio>

namespace
{

void PrintRow(const std::string& work, const std::string& module, const std::string& floor,
              const std::string& ratio = {}, const std::string& target = {}, const std::string& verdict = {})
{
    std::string row = FormatText("%-52s %9s %9s %8s  %-9s %s", work, module, floor, ratio, target, verdict);
    row.erase(row.find_last_not_of(' ') + 1);
    puts(row.c_str());
    fflush(stdout);
}

// To three digits.
std::string Figure(double value, const char* unit)
{
    if (value < 10)
        return FormatText("%.2f %s", value, unit);
    return value < 100 ? FormatText("%.1f %s", value, unit) : FormatText("%.0f %s", value, unit);
}

std::string TimeText(double seconds)
{
    for (const char* unit : {"s", "ms", "us"})
    {
        if (seconds >= 1)
            return Figure(seconds, unit);
        seconds *= 1000;
    }
    return Figure(seconds, "ns");
}

std::string MemoryText(double bytes)
{
    return Figure(bytes / MEBIBYTE, "MiB");
}

std::string RatioText(double ratio)
{
    constexpr double LEAST_DECIMAL = 0.1;
    return ratio < LEAST_DECIMAL ? FormatText("1/%.0f", 1 / ratio) : FormatText("%.2fx", ratio);
}

std::string TargetText(double ratio)
{
    return ratio < 1 ? FormatText("<= 1/%g", 1 / ratio) : FormatText("<= %gx", ratio);
}

} // namespace

Table::Table(bool judge) : m_judge(judge)
{
    PrintRow("work", "module", "floor", "ratio", "target", "held");
}

void Table::AddTimes(const std::string& work, Medians seconds, double target) const
{
    PrintRow(work, TimeText(seconds.module), TimeText(seconds.floor), RatioText(seconds.ratio), TargetText(target),
             Verdict(seconds.ratio <= target));
}

void Table::AddMemory(const std::string& work, double bytes, double floorBytes, double target) const
{
    const double ratio = bytes / floorBytes;
    PrintRow(work, MemoryText(bytes), MemoryText(floorBytes), RatioText(ratio), TargetText(target),
             Verdict(ratio <= target));
}

void Table::AddMemoryUnder(const std::string& work, double bytes, double limitBytes) const
{
    PrintRow(work, MemoryText(bytes), {}, {}, FormatText("< %g MiB", limitBytes / MEBIBYTE),
             Verdict(bytes < limitBytes));
}

void Table::AddTimes(const std::string& work, Medians seconds) const
{
    PrintRow(work, TimeText(seconds.module), TimeText(seconds.floor));
}

const char* Table::Verdict(bool held) const
{
    return !m_judge ? "-" : held ? "yes" : "NO";
}

std::string Grouped(int count)
{
    return count < 1000 ? std::to_string(count) : FormatText("%s,%03d", Grouped(count / 1000), count % 1000);
}
