// Paths and folders. Failures leave their reason in the last error.
#pragma once

#include "common/win32.h"

#include <optional>
#include <string>
#include <vector>

// The host process's executable, and its folder with the trailing backslash. Empty when unknown.
std::string GetHostProgramPath();
std::string GetHostFolder();

std::string WithTrailingBackslash(std::string folder);

// A file or a folder.
bool PathExists(const std::string& path);
bool IsPathWritable(const std::string& path);

// The names of the files, not folders, that match `pattern` (a folder and a mask).
// Nothing when the listing fails, which it also does when nothing matches.
std::optional<std::vector<std::string>> ListFiles(const std::string& pattern);
