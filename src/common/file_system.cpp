#include "common/file_system.h"

#include "common/unique_resource.h"

#include <cctype>

std::string GetHostProgramPath()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return length < MAX_PATH ? std::string(path, length) : std::string();
}

std::string GetHostFolder()
{
    const std::string path = GetHostProgramPath();
    return path.substr(0, path.rfind('\\') + 1);
}

std::string WithTrailingBackslash(std::string folder)
{
    if (!folder.ends_with('\\'))
        folder += '\\';
    return folder;
}

bool PathExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsPathWritable(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;

    // On a folder the read-only attribute protects nothing.
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> ListFiles(const std::string& pattern)
{
    WIN32_FIND_DATAA entry;
    const UniqueFind search(FindFirstFileA(pattern.c_str(), &entry));
    if (!search)
        return std::nullopt;

    std::vector<std::string> names;
    do
    {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.emplace_back(entry.cFileName);
    } while (FindNextFileA(search.Get(), &entry));
    return names;
}

std::optional<std::vector<std::string>> ListFilesByLongName(const std::string& folder, std::string_view mask)
{
    auto names = ListFiles(folder + std::string(mask));
    if (!names)
        return std::nullopt;
    std::erase_if(*names, [&](const std::string& name) { return !MatchesMask(name, mask); });
    if (names->empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    return names;
}

bool MatchesMask(std::string_view name, std::string_view mask)
{
    if (mask.empty())
        return name.empty();

    const bool bAtDotOrEnd = name.empty() || name.front() == '.';
    switch (mask.front())
    {
    case '*':
        return MatchesMask(name, mask.substr(1)) || (!name.empty() && MatchesMask(name.substr(1), mask));
    case '?':
        return bAtDotOrEnd ? MatchesMask(name, mask.substr(1)) : MatchesMask(name.substr(1), mask.substr(1));
    default:
        return !name.empty() &&
               toupper(static_cast<unsigned char>(name.front())) == toupper(static_cast<unsigned char>(mask.front())) &&
               MatchesMask(name.substr(1), mask.substr(1));
    }
}
