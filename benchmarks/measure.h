// Taking times and memory, and checking that the measured work was done.
#pragma once

#include <chrono>
#include <functional>
#include <string>

// Seconds.
template <class Work>
double TimeOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prepares its work, times it, checks the outcome and returns the seconds.
using Sampler = std::function<double()>;

// Of each side's seconds, and of the ratio of the module's to the floor's within one round.
struct Medians
{
    double module;
    double floor;
    double ratio;
};

// Each round runs both, one right after the other and each first in turn, so that a change in the machine's
// load meets both sides of a ratio. A first round only warms up.
Medians Compare(int rounds, const Sampler& module, const Sampler& floor);

// The most bytes that `work` held at once through operator new. The stand-in libraries have an operator
// new of their own, so what the engine and the policy library keep does not count.
double AddedPeakOf(const std::function<void()>& work);

// Throws unless the condition holds.
void Require(bool condition, const std::string& what);
