// Paths and folders. Failures leave their reason in the last error.
#pragma once

#include "common/win32.h"

#include <optional>
#include <string>
#include <string_view>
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

// The same, without the names that only their short 8.3 form matched ("yxf1.ptnsave" is "YXF1~1.PTN").
std::optional<std::vector<std::string>> ListFilesByLongName(const std::string& folder, std::string_view mask);

// Whether a long name matches a mask of '*' and '?' as the platform would judge it, ignoring case: '*' stands for
// any run of characters, '?' for one character, or for none before a dot and at the end.
bool MatchesMask(std::string_view name, std::string_view mask);
