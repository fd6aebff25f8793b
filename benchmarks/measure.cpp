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
    for (int round = 0; round < rounds; ++round)
    {
        moduleSamples.push_back(module());
        floorSamples.push_back(floor());
    }
    return {MedianOf(moduleSamples), MedianOf(floorSamples)};
}

void Require(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error("expected " + what);
}
