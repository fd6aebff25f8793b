// A diagnostic line that the filter drops. The floor is the same line when it passes and finds no log server.
#include "benchmarks/benchmarks.h"
#include "common/debug_log.h"

namespace
{

constexpr int DROPPED_LINES = 2'000'000;
constexpr int PASSING_LINES = 500;
constexpr int ROUNDS = 31;
constexpr double TARGET = 1.0 / 500;

// Only a line that passes evaluates its arguments.
template <LogLevel Level>
double TimeOfOneLine(int lines, int expectedToPass)
{
    int passed = 0;
    const double seconds = TimeOf([&] {
        for (int line = 0; line < lines; ++line)
            XAR_LOG(Level, "%s - line %d", "TimeOfOneLine", ++passed);
    });
    Require(passed == expectedToPass, Grouped(expectedToPass) + " lines to pass the filter");
    return seconds / lines;
}

} // namespace

void MeasureDiagnostics(const Table& table, Scale scale)
{
    const int dropped = scale.Work(DROPPED_LINES);
    const int passing = scale.Work(PASSING_LINES);
    const Medians line = Compare(
        scale.Rounds(ROUNDS), [&] { return TimeOfOneLine<LOG_DEBUG>(dropped, 0); },
        [&] { return TimeOfOneLine<LOG_N>(passing, passing); });
    table.AddTimes("a dropped diagnostic line, against one that passes", line, TARGET);
}
