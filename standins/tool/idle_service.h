// Real services that do nothing but run, in the place of kernel drivers and of other programs' services.
// The stand-in tool is their program.
#pragma once

#include <string>

namespace standin
{

// The tool's first argument when the service manager starts it. The second is the service's name.
inline constexpr char RUN_AS_SERVICE[] = "--service";

// Creates the service unless it exists, and leaves it as it is.
bool AddIdleService(const std::string& name);

// Creates the service unless it exists, and returns when it runs.
bool StartIdleService(const std::string& name);

// Stops and deletes the service if it exists, and returns when it is gone.
bool RemoveIdleService(const std::string& name);

// The service's own side. Asked to stop, it stays "stop pending" while its section of the tool script says Stuck=1.
bool RunIdleService(const std::string& name);

} // namespace standin
