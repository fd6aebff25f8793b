// Lets a test see the calls that the stand-in libraries receive, and make any of them fail.
// It is a library of its own, so that what it knows outlives a stand-in that is unloaded.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// First line of a stand-in function: records the call with these arguments, or returns the result set for it.
#define STANDIN_CALL(...)                                                                                              \
    if (const std::optional<int> setResult = standin::Enter(__func__ __VA_OPT__(, ) __VA_ARGS__))                      \
    return *setResult

namespace standin
{

// The probe is off, and costs nothing, until this is called. Forgets all calls, results and hooks.
void ResetProbe();
bool IsProbeOn();

// Each call as "name(argument, argument)", in order; only those whose name starts with `prefix`.
std::vector<std::string> Calls(const std::string& prefix = {});
size_t CountCalls(const std::string& function);
void ForgetCalls();

// The next `times` calls of the function do nothing and return `result`.
void FailCall(const std::string& function, int result, int times = INT_MAX);

// Runs on the caller's thread at the start of each call. An empty hook removes it.
void OnCall(const std::string& function, std::function<void()> hook);

std::optional<int> Record(const char* function, const std::string& arguments);
std::string Narrow(const wchar_t* text);

template <class T>
std::string Describe(const T& value)
{
    if constexpr (std::is_convertible_v<T, const wchar_t*>)
        return Narrow(value);
    else if constexpr (std::is_pointer_v<T> && std::is_convertible_v<T, const char*>)
        return value ? value : "";
    else if constexpr (std::is_convertible_v<T, std::string>)
        return value;
    else
        return std::to_string(value);
}

template <class... Arguments>
std::optional<int> Enter(const char* function, const Arguments&... arguments)
{
    if (!IsProbeOn())
        return std::nullopt;
    std::string text;
    ((text += ", " + Describe(arguments)), ...);
    return Record(function, text.empty() ? text : text.substr(2));
}

} // namespace standin
