// Where the known keys come from.
#include "server/libfileio/multiplesigncheck.h"

#include "common/debug_log.h"
#include "common/maker.h"
#include "companions/lorvex.h"
#include "server/libfileio/pinned_library.h"

namespace
{

std::optional<CVerifyFileSignV2::PublicKey> FetchKey(decltype(&GetCertificatePublicKey) getKey, uint32_t index)
{
    uint32_t size = 0;
    if (!getKey(index, nullptr, &size))
        return std::nullopt;

    CVerifyFileSignV2::PublicKey key(size);
    if (!getKey(index, key.data(), &size) || size > key.size())
        return std::nullopt;
    key.resize(size);
    return key;
}

} // namespace

bool CVerifyFileSignV2::LoadLorvexAndUpdatePublicKeyList(const wchar_t* path)
{
    const CPinnedLibrary file(path && *path ? path : FindLorvex());
    const ScopeExit trace([&, function = __func__] { XAR_LOGW(LOG_D, L"%S - << %s", function, file.Path()); });
    if (!file || !IntegrityCheckForLorvex(file.Path()))
        return false;

    const UniqueModule library(file.Load());
    if (!library)
        return false;

    decltype(&GetCertificatePublicKeyAmount) getAmount;
    decltype(&GetCertificatePublicKey) getKey;
    if (!FindExport(library.Get(), "GetCertificatePublicKeyAmount", getAmount) ||
        !FindExport(library.Get(), "GetCertificatePublicKey", getKey))
    {
        XAR_LOG(LOG_E, "%s - Function not found", __func__);
        return false;
    }
    XAR_LOG(LOG_D, "%s - Load Lorvex successfully", __func__);

    const CAutoCriticalSectionLocker lock(m_keyLock);
    for (uint32_t index = 0, amount = getAmount(); index < amount; ++index)
    {
        if (auto key = FetchKey(getKey, index))
            m_knownKeys.insert(std::move(*key));
    }
    XAR_LOG(LOG_D, "%s - Total keys loaded: %d", __func__, m_knownKeys.size());
    return true;
}

// No chain is asked for, since the keys serve machines that cannot build one. It is the force-integrity flag
// that makes the system's loader judge the library's signature.
bool CVerifyFileSignV2::IntegrityCheckForLorvex(const std::wstring& path)
{
    CertInfo info;
    if (!IsIntegrityCheckEnabled(path) || !VerifySignatureAndGetCertInfo(path, info))
        return false;

    if (_wcsicmp(info.signerName.c_str(), MAKER_NAME_W) != 0)
    {
        XAR_LOGW(LOG_E, L"%S - Invalid issuer: %s", __func__, info.signerName);
        return false;
    }
    return true;
}

bool CVerifyFileSignV2::IsIntegrityCheckEnabled(const std::wstring& path)
{
    return CImageFile(__func__, path).ForcesIntegrity();
}

std::wstring CVerifyFileSignV2::FindLorvex()
{
    const std::optional<std::wstring> module = GetCurrentModulePath();
    if (!module)
        return {};

    const std::wstring folder = module->substr(0, module->rfind(L'\\') + 1);
    const std::wstring update = folder + L"Lorvex.dll.new";
    return GetFileAttributesW(update.c_str()) != INVALID_FILE_ATTRIBUTES ? update : folder + L"Lorvex.dll";
}

std::optional<std::wstring> CVerifyFileSignV2::GetCurrentModulePath()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<const wchar_t*>(&GetCurrentModulePath), &module))
    {
        XAR_LOG(LOG_D, "%s - Failed to get module handle, Windows error code: %x", __func__, GetLastError());
        return std::nullopt;
    }

    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
    {
        XAR_LOG(LOG_D, "%s - Failed to get module file name, Windows error code: %x", __func__, GetLastError());
        return std::nullopt;
    }
    return path;
}
