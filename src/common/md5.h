// MD5 (RFC 1321). It tells files apart; it is no defence against a forger.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

class CMessageDigest5
{
public:
    static constexpr size_t DIGEST_SIZE = 16;
    static constexpr size_t TEXT_SIZE = 2 * DIGEST_SIZE + 1;

    CMessageDigest5() { Init(); }
    virtual ~CMessageDigest5() = default;

    void Init();
    void Update(std::span<const uint8_t> data);

    // These two end the digest and start the next. False, with nothing done, when the output is too small.
    bool Final(std::span<uint8_t> digest);
    bool FinalText(std::span<char> text);

private:
    static constexpr size_t BLOCK_SIZE = 64;

    void Transform();

    std::array<uint32_t, 4> m_state;
    uint64_t m_byteCount;
    std::array<uint8_t, BLOCK_SIZE> m_block;
};

class CFileMD5 : public CMessageDigest5
{
public:
    // Sets and returns `digest`: 32 lower-case digits, or empty when the file cannot be read to its end.
    std::string& GetFileMD5(std::string& digest, const std::string& path);
};
