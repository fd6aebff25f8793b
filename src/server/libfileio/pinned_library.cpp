#include "server/libfileio/pinned_library.h"

#include <shlwapi.h>

namespace
{

// For the calls that answer the needed size first and the length afterwards. Empty on failure.
template <class Query>
std::wstring QueryPath(Query query)
{
    std::wstring path(query(nullptr, 0) + 1, L'\0');
    const DWORD length = query(path.data(), static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    return path;
}

// A junction on the way could be pointed elsewhere while the file is held, so the path comes from the handle.
std::wstring ResolvePath(HANDLE file, const std::wstring& fileName)
{
    constexpr std::wstring_view VERBATIM = LR"(\\?\)";

    const std::wstring path =
        QueryPath([&](wchar_t* buffer, DWORD size) { return GetFinalPathNameByHandleW(file, buffer, size, 0); });

    // Some volumes cannot name their files.
    if (path.empty())
        return QueryPath(
            [&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(fileName.c_str(), size, buffer, nullptr); });

    // A library may look at its own path, and expects the usual form.
    const bool hasDrive = path.starts_with(VERBATIM) && path.find(L':') == VERBATIM.size() + 1;
    return hasDrive ? path.substr(VERBATIM.size()) : path;
}

// A link can lead to a name that ends in a dot or a blank. Windows may trim such a path when it is used again,
// and so reach another file than the one that is held.
bool IsAmbiguous(const std::wstring& path)
{
    const std::wstring names = path + L'\\';
    return names.find(L".\\") != names.npos || names.find(L" \\") != names.npos;
}

} // namespace

CPinnedLibrary::CPinnedLibrary(const std::wstring& fileName)
    : m_file(OpenFileDenyingWriters(fileName)), m_path(m_file ? ResolvePath(m_file.Get(), fileName) : fileName)
{
    if (IsAmbiguous(m_path))
        m_file.Reset();
}

HMODULE CPinnedLibrary::Load(HANDLE reserved, DWORD flags) const
{
    // Without the dot the loader would add ".dll" to a bare name, and load a file that nobody has checked.
    const bool hasExtension = wcschr(PathFindFileNameW(m_path.c_str()), L'.') != nullptr;
    return LoadLibraryExW((hasExtension ? m_path : m_path + L'.').c_str(), reserved, flags);
}

UniqueHandle OpenFileDenyingWriters(const std::wstring& path)
{
    return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}
