// Base64 with the standard alphabet (RFC 4648). An instance belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Results point into the coder's buffers and last until its next operation.
class Base64Coder
{
public:
    // Padded, without line breaks.
    void Encode(std::string_view text);
    void Encode(std::span<const uint8_t> bytes);
    const std::string& EncodedText() const { return m_text; }

    // Never fails: white space is skipped, padding is optional, and a foreign character counts as '+'.
    void Decode(const char* text);
    void Decode(std::string_view text);
    std::span<const uint8_t> DecodedBytes() const { return {m_bytes.data(), m_decodedLength}; }

    size_t ByteCapacity() const { return m_bytes.size(); }

private:
    void PrepareByteBuffer(size_t need);

    std::vector<uint8_t> m_bytes;
    std::string m_text;
    size_t m_decodedLength = 0;
};
