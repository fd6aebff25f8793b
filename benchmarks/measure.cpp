#include "benchmarks/measure.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace
{

double MedianOf(std::vector<double> samples)
{
    const auto middle = samples.begin() + samples.size() / 2;
    std::ranges::nth_element(samples, middle);
    return *middle;
}

} // namespace

Medians Compare(int rounds, const Sampler& module, const Sampler& floor)
{
    module();
    floor();

    std::vector<double> moduleSamples;
    std::vector<double> floorSamples;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round)
    {
        double moduleSeconds = 0;
        double floorSeconds = 0;
        if (round % 2 == 0)
        {
            moduleSeconds = module();
            floorSeconds = floor();
        }
        else
        {
            floorSeconds = floor();
            moduleSeconds = module();
        }
        moduleSamples.push_back(moduleSeconds);
        floorSamples.push_back(floorSeconds);
        ratios.push_back(moduleSeconds / floorSeconds);
    }
    return {MedianOf(moduleSamples), MedianOf(floorSamples), MedianOf(ratios)};
}

void Require(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error("expected " + what);
}
