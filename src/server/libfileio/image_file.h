// A program or library file, read as data. Nothing in it is trusted: every offset is checked against its size.
#pragma once

#include "common/unique_resource.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

using ByteSpan = std::span<const BYTE>;

class CImageFile
{
public:
    // A file that cannot be read, or is neither PE32 nor PE32+, is logged in the name of `caller`.
    CImageFile(const char* caller, const std::wstring& path);

    bool ForcesIntegrity() const;

    // What an Authenticode digest covers, in order: all but the checksum, the signatures and the header's entry
    // for them. Nothing when the file does not end with its signatures.
    std::optional<std::array<ByteSpan, 3>> SignedRanges() const;

private:
    struct Fields
    {
        WORD dllCharacteristics;
        const DWORD* checksum;
        const IMAGE_DATA_DIRECTORY* signatures;
    };

    void Map(const char* caller, const std::wstring& path);
    void ReadHeaders(const char* caller);

    UniqueHandle m_file;
    UniqueView m_view;
    ByteSpan m_bytes;
    std::optional<Fields> m_fields;
};
