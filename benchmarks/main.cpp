// The program behind ./bench.
#include "benchmarks/benchmarks.h"
#include "benchmarks/client.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

int main(int argc, char** argv)
{
    constexpr int SMALL_DIVISOR = 50;

    _setmode(_fileno(stdout), _O_BINARY);
    const bool isSmall = argc > 1 && argv[1] == std::string_view("--small");
    try
    {
        const RunningService service;
        const Table table(!isSmall);
        for (const auto measure :
             {MeasureDiagnostics, MeasureApplication, MeasureEvents, MeasureFlush, MeasureExtract, MeasureMerge})
        {
            measure(table, {isSmall ? SMALL_DIVISOR : 1});
        }
        return EXIT_SUCCESS;
    }
    catch (const std::exception& error)
    {
        fprintf(stderr, "error: %s\n", error.what());
        return EXIT_FAILURE;
    }
}
