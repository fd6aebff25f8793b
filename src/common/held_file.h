// Files that other programs may hold open for a moment, as a scanner or a backup program does.
#pragma once

#include <string>

// Whether another program holds the file and lets no one else read it. Such a hold is waited for, within about a
// second. A file that is missing, or that may not be read at all, is not held.
bool IsFileHeld(const std::string& path);
