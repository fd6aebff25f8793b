#include "server/libcspencrypter/csp_helper.h"

#include "build_settings.h"
#include "common/debug_log.h"
#include "common/file_pieces.h"
#include "common/hex.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace
{

constexpr wchar_t KEY_CONTAINER[] = L"CorvaneQuorvelCspEncrypter";
constexpr DWORD RC4_KEY_BITS = 128;

constexpr uint8_t PASS_PHRASE[] = XARJOV_CSP_PASS_PHRASE;
constexpr size_t PASS_PHRASE_LENGTH = 36;
static_assert(sizeof PASS_PHRASE == PASS_PHRASE_LENGTH + 1, "XARJOV_CSP_PASS_PHRASE is a GUID without braces");

constexpr DWORD IMPORT_PIECE_SIZE = 64 * 1024;
constexpr DWORD HASH_PIECE_SIZE = 4093;
constexpr DWORD CIPHER_PIECE_SIZE = 4088;
constexpr DWORD CIPHER_BUFFER_SIZE = 4096;

constexpr char HASH_STREAM[] = "CCspHelper::CryptoHashStream";

int CallFailed(const char* function, const char* call, CspResult result)
{
    XAR_LOG(LOG_E, "%s - ::%s failed with Windows error code:[%d].", function, call, GetLastError());
    return result;
}

int HashInputFailed()
{
    XAR_LOG(LOG_E, "%s - Hash stream process failed.", HASH_STREAM);
    return CSP_BAD_INPUT;
}

// Also true of a stream that has failed.
bool IsAtEnd(std::istream& input)
{
    return input.peek() == std::istream::traits_type::eof();
}

DWORD ReadPiece(std::istream& input, uint8_t* piece, DWORD capacity)
{
    return input.read(reinterpret_cast<char*>(piece), capacity).gcount();
}

// By reading: where a read fails because the medium has gone, touching a mapped view would end the process.
bool CopyContent(HANDLE file, uint64_t size, std::ostream& output)
{
    ReadFileInPieces(file, IMPORT_PIECE_SIZE, [&](std::span<const uint8_t> piece) {
        const size_t taken = std::min<uint64_t>(piece.size(), size);
        size -= taken;
        return output.write(reinterpret_cast<const char*>(piece.data()), taken) && size != 0;
    });
    return output && size == 0;
}

// `transform` changes one piece in place, and is told whether it is the last.
template <class Transform>
int TransformStream(std::istream& input, std::ostream& output, Transform transform)
{
    output.clear();
    if (IsAtEnd(input))
        return CSP_BAD_INPUT;

    for (bool isLast = false; !isLast;)
    {
        uint8_t piece[CIPHER_BUFFER_SIZE];
        DWORD size = ReadPiece(input, piece, CIPHER_PIECE_SIZE);
        isLast = IsAtEnd(input);
        if (input.bad())
            return CSP_BAD_INPUT;
        if (const int result = transform(piece, size, isLast))
            return result;
        if (!output.write(reinterpret_cast<const char*>(piece), size))
            return CSP_OUT_OF_MEMORY;
    }
    return CSP_OK;
}

} // namespace

CCspHelper::~CCspHelper()
{
    m_hash.Reset();
    CryptoReleaseSessionKey();
    CryptoReleaseContext();
}

UniqueHandle CCspHelper::OpenShared(const wchar_t* path, DWORD access, DWORD disposition)
{
    return UniqueHandle(CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

int CCspHelper::FileImportContent(const wchar_t* path, std::ostream& output)
{
    constexpr char FUNCTION[] = "CCspHelper::FileImportContent";

    const UniqueHandle file = OpenShared(path, GENERIC_READ);
    if (!file)
        return CallFailed(FUNCTION, "CreateFileW", CSP_OPEN_FILE_FAILED);

    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size))
        return CallFailed(FUNCTION, "GetFileSizeEx", CSP_FILE_SIZE_FAILED);
    XAR_LOG(LOG_D, "%s - ::GetFileSizeEx: HighPart:[%d], LowPart:[%d].", FUNCTION, size.HighPart, size.LowPart);

    // While the mapping exists, no local writer can shorten the file.
    const UniqueHandle mapping(
        CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, size.HighPart, size.LowPart, nullptr));
    if (!mapping)
    {
        const int result = CallFailed(FUNCTION, "CreateFileMappingW", CSP_CREATE_MAPPING_FAILED);
        GetFileSizeEx(file.Get(), &size);
        XAR_LOG(LOG_E, "%s - ::GetFileSizeEx after error: HighPart:[%d], LowPart:[%d].", FUNCTION, size.HighPart,
                size.LowPart);
        return result;
    }

    output.clear();
    if (CopyContent(file.Get(), size.QuadPart, output))
        return CSP_OK;
    XAR_LOG(LOG_E, "%s - FileImportContent error code:[%lu].", FUNCTION, GetLastError());
    return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? CSP_OUT_OF_MEMORY : CSP_BAD_INPUT;
}

int CCspHelper::FileExportContent(const wchar_t* path, const std::stringstream& input)
{
    constexpr char FUNCTION[] = "CCspHelper::FileExportContent";

    const UniqueHandle file = OpenShared(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    if (!file)
        return CallFailed(FUNCTION, "CreateFileW", CSP_OPEN_FILE_FAILED);

    // The mapping has no name, so that exports to files of one name cannot meet in it.
    const std::string_view content = input.view();
    const ULARGE_INTEGER size{.QuadPart = content.size()};
    const UniqueHandle mapping(
        CreateFileMappingW(file.Get(), nullptr, PAGE_READWRITE, size.HighPart, size.LowPart, nullptr));
    if (!mapping)
        return CallFailed(FUNCTION, "CreateFileMappingW", CSP_CREATE_MAPPING_FAILED);

    const UniqueView view(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, 0));
    if (!view)
        return CallFailed(FUNCTION, "MapViewOfFile", CSP_MAP_VIEW_FAILED);

    memcpy(view.Get(), content.data(), content.size());
    return CSP_OK;
}

int CCspHelper::CryptoAcquireContext()
{
    const auto acquire = [this](DWORD flags) {
        return CryptAcquireContextW(m_provider.Put(), KEY_CONTAINER, MS_ENHANCED_PROV_W, PROV_RSA_FULL, flags);
    };
    if (acquire(0) || (GetLastError() == static_cast<DWORD>(NTE_BAD_KEYSET) && acquire(CRYPT_NEWKEYSET)))
        return CSP_OK;
    return CallFailed("CCspHelper::CryptoAcquireContext", "CryptAcquireContextW", CSP_ACQUIRE_FAILED);
}

int CCspHelper::CryptoReleaseContext()
{
    if (m_provider && !ReleaseCryptProvider(m_provider.Release()))
        return CallFailed("CCspHelper::CryptoReleaseContext", "CryptReleaseContext", CSP_RELEASE_FAILED);
    return CSP_OK;
}

int CCspHelper::CryptoAcquireSessionKey()
{
    constexpr char FUNCTION[] = "CCspHelper::CryptoAcquireSessionKey";

    if (const int result = BeginHash(FUNCTION))
        return result;
    if (const int result = AddToHash(FUNCTION, std::span(PASS_PHRASE, PASS_PHRASE_LENGTH)))
        return result;

    const UniqueCryptHash hash = std::move(m_hash);
    if (!CryptDeriveKey(m_provider.Get(), CALG_RC4, hash.Get(), RC4_KEY_BITS << 16, m_sessionKey.Put()))
        return CallFailed(FUNCTION, "CryptDeriveKey", CSP_DERIVE_KEY_FAILED);
    return CSP_OK;
}

int CCspHelper::CryptoReleaseSessionKey()
{
    if (m_sessionKey && !CryptDestroyKey(m_sessionKey.Release()))
        return CallFailed("CCspHelper::CryptoReleaseSessionKey", "CryptDestroyKey", CSP_RELEASE_FAILED);
    return CSP_OK;
}

int CCspHelper::CryptoEncryptStream(std::istream& input, std::ostream& output) const
{
    return TransformStream(input, output, [this](uint8_t* piece, DWORD& size, bool isLast) -> int {
        if (CryptEncrypt(m_sessionKey.Get(), 0, isLast, 0, piece, &size, CIPHER_BUFFER_SIZE))
            return CSP_OK;
        return CallFailed("CCspHelper::CryptoEncryptStream", "CryptEncrypt", CSP_ENCRYPT_FAILED);
    });
}

int CCspHelper::CryptoDecryptStream(std::istream& input, std::ostream& output) const
{
    return TransformStream(input, output, [this](uint8_t* piece, DWORD& size, bool isLast) -> int {
        if (CryptDecrypt(m_sessionKey.Get(), 0, isLast, 0, piece, &size))
            return CSP_OK;
        return CallFailed("CCspHelper::CryptoDecryptStream", "CryptDecrypt", CSP_DECRYPT_FAILED);
    });
}

int CCspHelper::CryptoHashStream(const wchar_t* path, std::ostream& output)
{
    int result = BeginHash(HASH_STREAM);
    if (result != CSP_OK)
        return result;

    const UniqueHandle file = OpenShared(path, GENERIC_READ);
    if (!file)
    {
        XAR_LOG(LOG_E, "%s - ::CreateFileW failed with Windows error code:[%lu].", HASH_STREAM, GetLastError());
        return HashInputFailed();
    }

    const bool wasReadWhole = ReadFileInPieces(file.Get(), HASH_PIECE_SIZE, [&](std::span<const uint8_t> piece) {
        result = AddToHash(HASH_STREAM, piece);
        return result == CSP_OK;
    });
    if (result != CSP_OK)
        return result;
    return wasReadWhole ? EndHash(HASH_STREAM, output) : HashInputFailed();
}

int CCspHelper::CryptoHashStream(std::istream& input, std::ostream& output)
{
    if (const int result = BeginHash(HASH_STREAM))
        return result;
    if (IsAtEnd(input))
        return HashInputFailed();

    while (!IsAtEnd(input))
    {
        uint8_t piece[HASH_PIECE_SIZE];
        if (const int result = AddToHash(HASH_STREAM, std::span(piece, ReadPiece(input, piece, sizeof piece))))
            return result;
    }
    return input.bad() ? HashInputFailed() : EndHash(HASH_STREAM, output);
}

std::string CCspHelper::StreamToHex(std::istream& input)
{
    return BytesToHex(std::vector<uint8_t>(std::istreambuf_iterator<char>(input), {}));
}

void CCspHelper::StreamToBuffer(std::istream& input, ICspBuffer& buffer)
{
    buffer.Prepare();
    const size_t size = buffer.Size();
    input.read(reinterpret_cast<char*>(buffer.Data()), size);
}

double CCspHelper::Log2(double value)
{
    return std::log2(value);
}

int CCspHelper::BeginHash(const char* function)
{
    if (!CryptCreateHash(m_provider.Get(), CALG_SHA1, 0, 0, m_hash.Put()))
        return CallFailed(function, "CryptCreateHash", CSP_CREATE_HASH_FAILED);
    return CSP_OK;
}

int CCspHelper::AddToHash(const char* function, std::span<const uint8_t> data)
{
    if (!CryptHashData(m_hash.Get(), data.data(), data.size(), 0))
        return CallFailed(function, "CryptHashData", CSP_HASH_DATA_FAILED);
    return CSP_OK;
}

int CCspHelper::EndHash(const char* function, std::ostream& output)
{
    const UniqueCryptHash hash = std::move(m_hash);
    uint8_t digest[SHA1_DIGEST_SIZE];
    DWORD size = sizeof digest;
    if (!CryptGetHashParam(hash.Get(), HP_HASHVAL, digest, &size, 0))
    {
        XAR_LOG(LOG_E, "%s - CryptGetHashParam failed with Windows error code:[%lu].", function, GetLastError());
        return CSP_READ_DIGEST_FAILED;
    }
    if (!output.write(reinterpret_cast<const char*>(digest), size))
    {
        XAR_LOG(LOG_E, "%s - Allocate hash memory failed.", function);
        return CSP_OUT_OF_MEMORY;
    }
    return CSP_OK;
}
