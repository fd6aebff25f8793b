// Keeps a library's file as it is from the check of its signature until it is loaded.
#pragma once

#include "common/unique_resource.h"

#include <string>

// While the object lives, nobody can write to the file, rename it or delete it.
class CPinnedLibrary
{
public:
    explicit CPinnedLibrary(const std::wstring& fileName);

    // False when the file cannot be read, is open for writing, or has no path that leads to it alone.
    explicit operator bool() const { return static_cast<bool>(m_file); }

    // The full path, with links resolved: the one to check.
    const std::wstring& Path() const { return m_path; }

    HMODULE Load(HANDLE reserved = nullptr, DWORD flags = 0) const;

private:
    UniqueHandle m_file;
    std::wstring m_path;
};

// For reading, and shared with readers only.
UniqueHandle OpenFileDenyingWriters(const std::wstring& path);
