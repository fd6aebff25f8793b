#include "server/libfileio/image_file.h"

#include "common/debug_log.h"
#include "server/libfileio/pinned_library.h"

#include <imagehlp.h>

namespace
{

// ImageNtHeader follows the file's own offset without knowing where the file ends.
bool HasRoomForHeaders(ByteSpan bytes)
{
    if (bytes.size() < sizeof(IMAGE_NT_HEADERS64))
        return false;
    const DWORD offset = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data())->e_lfanew;
    return offset <= bytes.size() - sizeof(IMAGE_NT_HEADERS64);
}

} // namespace

CImageFile::CImageFile(const char* caller, const std::wstring& path)
{
    Map(caller, path);
    if (HasRoomForHeaders(m_bytes))
        ReadHeaders(caller);
}

void CImageFile::Map(const char* caller, const std::wstring& path)
{
    LARGE_INTEGER size;
    m_file = OpenFileDenyingWriters(path);
    if (!m_file || !GetFileSizeEx(m_file.Get(), &size))
    {
        XAR_LOGW(LOG_D, L"%S - Failed to open file: %s, Windows error code", caller, path);
        return;
    }

    const UniqueHandle mapping(CreateFileMappingW(m_file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping)
    {
        XAR_LOG(LOG_D, "%s - Failed to create file mapping, Windows error code: %x", caller, GetLastError());
        return;
    }

    m_view.Reset(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    if (!m_view)
    {
        XAR_LOG(LOG_D, "%s - Failed to call MapViewOfFile, Windows error code: %x", caller, GetLastError());
        return;
    }
    m_bytes = {static_cast<const BYTE*>(m_view.Get()), static_cast<size_t>(size.QuadPart)};
}

void CImageFile::ReadHeaders(const char* caller)
{
    const IMAGE_NT_HEADERS* headers = ImageNtHeader(m_view.Get());
    if (!headers)
        return;

    const auto fieldsOf = [](const auto& header) {
        const bool hasEntry = header.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_SECURITY;
        return Fields{header.DllCharacteristics, &header.CheckSum,
                      hasEntry ? &header.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY] : nullptr};
    };
    const WORD magic = headers->OptionalHeader.Magic;
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        m_fields = fieldsOf(reinterpret_cast<const IMAGE_NT_HEADERS32*>(headers)->OptionalHeader);
    else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        m_fields = fieldsOf(reinterpret_cast<const IMAGE_NT_HEADERS64*>(headers)->OptionalHeader);
    else
        XAR_LOG(LOG_D, "%s - Unrecognized platform type: %x", caller, magic);
}

bool CImageFile::ForcesIntegrity() const
{
    return m_fields && (m_fields->dllCharacteristics & IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY);
}

std::optional<std::array<ByteSpan, 3>> CImageFile::SignedRanges() const
{
    if (!m_fields || !m_fields->signatures)
        return std::nullopt;

    // Unlike the other entries, this one holds a file offset. No digest covers it, so the signatures must end the
    // file: anywhere else they would put unsigned bytes where the loader expects signed ones.
    const auto [offset, size] = *m_fields->signatures;
    const size_t checksumAt = reinterpret_cast<const BYTE*>(m_fields->checksum) - m_bytes.data();
    const size_t entryAt = reinterpret_cast<const BYTE*>(m_fields->signatures) - m_bytes.data();
    if (offset < entryAt + sizeof(IMAGE_DATA_DIRECTORY) || uint64_t{offset} + size != m_bytes.size())
        return std::nullopt;

    const auto between = [&](size_t begin, size_t end) { return m_bytes.subspan(begin, end - begin); };
    return std::array{between(0, checksumAt), between(checksumAt + sizeof(DWORD), entryAt),
                      between(entryAt + sizeof(IMAGE_DATA_DIRECTORY), offset)};
}
