// The routes for a file that is signed through a Windows catalog.
#include "client/libdigitalsignature/signature_manager.h"

#include "common/debug_log.h"
#include "server/libfileio/pinned_library.h"

#include <mscat.h>
#include <softpub.h>

namespace
{

void ReleaseAdministrator(HCATADMIN administrator)
{
    CryptCATAdminReleaseContext(administrator, 0);
}

using UniqueAdministrator = UniqueResource<HCATADMIN, ReleaseAdministrator>;

constexpr GUID CATALOG_SUBSYSTEM = DRIVER_ACTION_VERIFY;

struct CatalogMember
{
    UniqueAdministrator administrator;
    std::wstring catalog;
    std::wstring tag;

    TrustSubject Subject(const std::wstring& file) const
    {
        return {file.c_str(), catalog.c_str(), tag.c_str(), administrator.Get()};
    }
};

// 0 means "verified" to our callers, so a failure that gave no reason must not be passed on as it is.
DWORD GetLastFailure()
{
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : TRUST_E_NOSIGNATURE;
}

UniqueHandle OpenMember(const char* function, const std::wstring& file)
{
    XAR_LOGW(LOG_D, L"%S - >>> try to verify file=%s", function, file);
    UniqueHandle handle = OpenFileDenyingWriters(file);
    if (!handle)
        XAR_LOGW(LOG_D, L"%S - failed to open file=%s", function, file);
    return handle;
}

// Empty on failure.
template <class Calculate>
std::vector<BYTE> CalculateHash(const char* function, Calculate calculate)
{
    // Whether the request for the length counts as a success differs between systems.
    DWORD size = 0;
    calculate(&size, nullptr);
    std::vector<BYTE> hash(size);
    if (size != 0 && calculate(&size, hash.data()))
        return hash;
    XAR_LOG(LOG_D, "%s - failed to call CryptCATAdminCalcHashFromFileHandle(), err=%d", function, GetLastError());
    return {};
}

std::optional<CatalogMember> FindInCatalogs(const char* function, UniqueAdministrator administrator,
                                            const wchar_t* algorithm, std::vector<BYTE> hash)
{
    const HCATINFO context =
        CryptCATAdminEnumCatalogFromHash(administrator.Get(), hash.data(), hash.size(), 0, nullptr);
    if (!context)
    {
        XAR_LOG(LOG_D, "%s - failed to call CryptCATAdminEnumCatalogFromHash(), err=%d", function, GetLastError());
        return std::nullopt;
    }

    CATALOG_INFO info{.cbStruct = sizeof info};
    const bool hasPath = CryptCATCatalogInfoFromContext(context, &info, 0);
    const DWORD error = GetLastError();
    CryptCATAdminReleaseCatalogContext(administrator.Get(), context, 0);
    if (!hasPath)
    {
        XAR_LOG(LOG_D, "%s - failed to call CryptCATCatalogInfoFromContext(), err=%d", function, error);
        SetLastError(error);
        return std::nullopt;
    }
    XAR_LOGW(LOG_D, L"%S - catalog file path=%s", function, info.wszCatalogFile);

    std::wstring tag;
    for (const BYTE byte : hash)
        tag += FormatText(L"%02X", byte);
    XAR_LOGW(LOG_D, L"%S - hash algorithm=%s, file hash=%s", function, algorithm, tag);
    return CatalogMember{std::move(administrator), info.wszCatalogFile, tag};
}

std::optional<CatalogMember> FindByAlgorithm(const char* function, HANDLE file, const wchar_t* algorithm, bool bStrong)
{
    const CWinTrustLibrary& winTrust = CSingletonWinTrustHelper::GetInstance();
    XAR_LOGW(LOG_D, L"%S - create context with algorithm=%s", function, algorithm);
    UniqueAdministrator administrator;
    if (!winTrust.SupportsMultipleSign() ||
        !winTrust.CryptCATAdminAcquireContext2(administrator.Put(), &CATALOG_SUBSYSTEM, algorithm,
                                               GetStrongSignPolicy(bStrong), 0))
    {
        XAR_LOG(LOG_D, "%s - failed to call CryptCATAdminAcquireContext2(), err=%d", function, GetLastError());
        return std::nullopt;
    }

    std::vector<BYTE> hash = CalculateHash(function, [&](DWORD* size, BYTE* buffer) {
        return winTrust.CryptCATAdminCalcHashFromFileHandle2(administrator.Get(), file, size, buffer, 0);
    });
    if (hash.empty())
    {
        XAR_LOG(LOG_D, "%s - failed to call EzCATAdminCalcHashFromFileHandle2(), err=%d", function, GetLastError());
        return std::nullopt;
    }
    return FindInCatalogs(function, std::move(administrator), algorithm, std::move(hash));
}

std::optional<CatalogMember> FindBySha1(const char* function, HANDLE file)
{
    constexpr const wchar_t* ALGORITHM = L"SHA1";

    XAR_LOGW(LOG_D, L"%S - create context with algorithm=%s", function, ALGORITHM);
    UniqueAdministrator administrator;
    if (!CryptCATAdminAcquireContext(administrator.Put(), &CATALOG_SUBSYSTEM, 0))
    {
        XAR_LOG(LOG_D, "%s - failed to call CryptCATAdminAcquireContext(), err=%d", function, GetLastError());
        return std::nullopt;
    }

    std::vector<BYTE> hash = CalculateHash(function, [&](DWORD* size, BYTE* buffer) {
        return CryptCATAdminCalcHashFromFileHandle(file, size, buffer, 0);
    });
    if (hash.empty())
    {
        XAR_LOG(LOG_D, "%s - failed to call EzCATAdminCalcHashFromFileHandle(), err=%d", function, GetLastError());
        return std::nullopt;
    }
    return FindInCatalogs(function, std::move(administrator), ALGORITHM, std::move(hash));
}

} // namespace

DWORD CXarDigitalSignatureManagerEx::VerifyByMSCatalogMutipleSign(const std::wstring& file, bool bStrong)
{
    const UniqueHandle handle = OpenMember(__func__, file);
    if (!handle)
        return GetLastFailure();

    DWORD error = TRUST_E_NOSIGNATURE;
    for (const wchar_t* algorithm : {L"SHA1", L"SHA256"})
    {
        const auto member = FindByAlgorithm(__func__, handle.Get(), algorithm, bStrong);
        if (!member)
            continue;

        CTrustCall call(MakeTrustSettings(), member->Subject(file));
        call.EnableMultipleSign(bStrong);
        error = VerifyEachSignature(__func__, call, SIGNER_WINDOWS).error;
        if (error == ERROR_SUCCESS)
            break;
    }
    XAR_LOG(LOG_D, "%s - <<<", __func__);
    return error;
}

DWORD CXarDigitalSignatureManagerEx::VerifyByMSCatalogSingleSign(const std::wstring& file)
{
    const UniqueHandle handle = OpenMember(__func__, file);
    const auto member = handle ? FindBySha1(__func__, handle.Get()) : std::nullopt;
    if (!member)
        return GetLastFailure();

    CTrustCall call(MakeTrustSettings(), member->Subject(file));
    const DWORD error = VerifyEachSignature(__func__, call, SIGNER_WINDOWS).error;
    XAR_LOG(LOG_D, "%s - <<<", __func__);
    return error;
}
