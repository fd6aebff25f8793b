/*
 * Reads and writes whole files and picks the file with the highest number from a folder.
 * NewestPatternIn ranks what ListFiles returns by PatternNumberOf, which takes the number from the
 * name that FileNameOf cuts out of a path.
 */
#include "standins/common/files.h"

#include "common/file_system.h"
#include "common/unique_resource.h"

#include <algorithm>

std::optional<std::string> standin::ReadWholeFile(const std::string& path)
{
    const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    if (!file)
        return std::nullopt;
    std::string bytes(GetFileSize(file.Get(), nullptr), '\0');
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.data(), bytes.size(), &read, nullptr))
        return std::nullopt;
    // The size was taken before the read, so the buffer is cut to the bytes that really arrived.
    bytes.resize(read);
    return bytes;
}

bool standin::WriteWholeFile(const std::string& path, std::string_view bytes)
{
    const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), bytes.data(), bytes.size(), &written, nullptr);
}

std::string standin::FileNameOf(const std::string& path)
{
    // Without a separator, npos + 1 wraps to 0 and the whole text is the name.
    return path.substr(path.find_last_of("\\/") + 1);
}

uint32_t standin::PatternNumberOf(const std::string& path)
{
    constexpr size_t PREFIX_LENGTH = 3;
    const std::string name = FileNameOf(path);
    // Reading stops at the first character that is no digit: abc123.45 gives 123, and abc gives 0.
    return name.size() > PREFIX_LENGTH ? strtoul(name.c_str() + PREFIX_LENGTH, nullptr, 10) : 0;
}

std::optional<std::string> standin::NewestPatternIn(const std::string& folder, std::string mask)
{
    // On Windows a "?" before the dot also stands for no character. Wine does not know that.
    std::ranges::replace(mask, '?', '*');
    const auto names = ListFiles(WithTrailingBackslash(folder) + mask);
    if (!names || names->empty())
        return std::nullopt;
    // Compared as numbers, 1000 beats 999, which text order would reverse.
    return std::ranges::max(*names, {}, PatternNumberOf);
}
