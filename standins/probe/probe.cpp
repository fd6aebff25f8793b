#include "standins/probe/probe.h"

#include "common/locks.h"

#include <algorithm>
#include <atomic>
#include <map>

namespace
{

struct Behaviour
{
    int result = 0;
    int failuresLeft = 0;
    std::function<void()> hook;
};

std::atomic<bool> g_on;
CCriticalSectionLocker g_lock;
std::vector<std::string> g_calls;
std::map<std::string, Behaviour> g_behaviours;

} // namespace

void standin::ResetProbe()
{
    const std::lock_guard lock(g_lock);
    g_calls.clear();
    g_behaviours.clear();
    g_on = true;
}

bool standin::IsProbeOn()
{
    return g_on;
}

std::vector<std::string> standin::Calls(const std::string& prefix)
{
    const std::lock_guard lock(g_lock);
    std::vector<std::string> calls;
    std::ranges::copy_if(g_calls, std::back_inserter(calls), [&](auto& call) { return call.starts_with(prefix); });
    return calls;
}

size_t standin::CountCalls(const std::string& function)
{
    return Calls(function + "(").size();
}

void standin::ForgetCalls()
{
    const std::lock_guard lock(g_lock);
    g_calls.clear();
}

void standin::FailCall(const std::string& function, int result, int times)
{
    const std::lock_guard lock(g_lock);
    g_behaviours[function].result = result;
    g_behaviours[function].failuresLeft = times;
}

void standin::OnCall(const std::string& function, std::function<void()> hook)
{
    const std::lock_guard lock(g_lock);
    g_behaviours[function].hook = std::move(hook);
}

std::optional<int> standin::Record(const char* function, const std::string& arguments)
{
    std::optional<int> result;
    std::function<void()> hook;
    {
        const std::lock_guard lock(g_lock);
        g_calls.push_back(function + ("(" + arguments + ")"));
        Behaviour& behaviour = g_behaviours[function];
        hook = behaviour.hook;
        if (behaviour.failuresLeft > 0)
        {
            --behaviour.failuresLeft;
            result = behaviour.result;
        }
    }
    if (hook)
        hook();
    return result;
}

std::string standin::Narrow(const wchar_t* text)
{
    const int length = text ? static_cast<int>(wcslen(text)) : 0;
    std::string narrow(WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, narrow.data(), static_cast<int>(narrow.size()), nullptr, nullptr);
    return narrow;
}
