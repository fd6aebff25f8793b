#include "common/md5.h"

#include "common/file_pieces.h"
#include "common/hex.h"
#include "common/text.h"
#include "common/unique_resource.h"

#include <bit>
#include <cstring>

namespace
{

static_assert(std::endian::native == std::endian::little, "MD5's words are copied as they lie in memory");

// floor(2^32 * |sin(step + 1)|)
constexpr uint32_t SINES[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int ROTATIONS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

} // namespace

void CMessageDigest5::Init()
{
    m_state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    m_byteCount = 0;
    m_block = {};
}

void CMessageDigest5::Update(std::span<const uint8_t> data)
{
    while (!data.empty())
    {
        const size_t filled = m_byteCount % BLOCK_SIZE;
        const size_t taken = std::min(data.size(), BLOCK_SIZE - filled);
        memcpy(&m_block[filled], data.data(), taken);
        m_byteCount += taken;
        data = data.subspan(taken);
        if (filled + taken == BLOCK_SIZE)
            Transform();
    }
}

bool CMessageDigest5::Final(std::span<uint8_t> digest)
{
    if (digest.size() < DIGEST_SIZE)
        return false;

    // A one bit, then zeros until the bit count completes a block.
    constexpr uint8_t PADDING[BLOCK_SIZE] = {0x80};
    const auto bitCount = std::bit_cast<std::array<uint8_t, sizeof(uint64_t)>>(m_byteCount * 8);
    Update(std::span(PADDING).first(BLOCK_SIZE - (m_byteCount + bitCount.size()) % BLOCK_SIZE));
    Update(bitCount);

    memcpy(digest.data(), m_state.data(), DIGEST_SIZE);
    Init();
    return true;
}

bool CMessageDigest5::FinalText(std::span<char> text)
{
    if (text.size() < TEXT_SIZE)
        return false;

    uint8_t digest[DIGEST_SIZE];
    Final(digest);
    CopyText(text.data(), text.size(), BytesToHex(digest));
    return true;
}

void CMessageDigest5::Transform()
{
    const auto words = std::bit_cast<std::array<uint32_t, 16>>(m_block);
    auto [a, b, c, d] = m_state;
    for (unsigned step = 0; step < std::size(SINES); ++step)
    {
        const unsigned round = step / 16;
        const uint32_t mixed = round == 0   ? ((b & c) | (~b & d)) + words[step]
                               : round == 1 ? ((b & d) | (c & ~d)) + words[(5 * step + 1) % 16]
                               : round == 2 ? (b ^ c ^ d) + words[(3 * step + 5) % 16]
                                            : (c ^ (b | ~d)) + words[7 * step % 16];
        const uint32_t next = b + std::rotl(a + mixed + SINES[step], ROTATIONS[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    m_state = {m_state[0] + a, m_state[1] + b, m_state[2] + c, m_state[3] + d};
}

std::string& CFileMD5::GetFileMD5(std::string& digest, const std::string& path)
{
    constexpr DWORD PIECE_SIZE = 64 * 1024;

    const UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    const auto update = [this](std::span<const uint8_t> piece) {
        Update(piece);
        return true;
    };

    Init();
    char text[TEXT_SIZE] = "";
    if (file && ReadFileInPieces(file.Get(), PIECE_SIZE, update))
        FinalText(text);
    return digest = text;
}
