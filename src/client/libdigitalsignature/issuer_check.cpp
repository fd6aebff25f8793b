#include "client/libdigitalsignature/issuer_check.h"

#include "client/libdigitalsignature/signature_manager.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "server/libfileio/pinned_library.h"

HMODULE LoadLibraryAfterIssuerCheck(const IssuerCheckedLoader& loader, const wchar_t* issuerName,
                                    const std::wstring& fileName, HANDLE reserved, DWORD flags)
{
    if (!issuerName)
    {
        XAR_LOG(LOG_D, "%s - lpIssuerName is NULL. SetLastError() to ERROR_INVALID_PARAMETER and return NULL.",
                loader.name);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }

    // INVALID_FILE_ATTRIBUTES has the folder bit as well.
    XAR_LOGW(LOG_D, L"%S - File for issuer check is (%s)", loader.name, fileName);
    if (GetFileAttributesW(fileName.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
    {
        XAR_LOGW(LOG_D, L"%S - File (%s) does not exist. SetLastError() to ERROR_FILE_NOT_FOUND and return NULL.",
                 loader.name, fileName);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }

    if (const CPinnedLibrary library(fileName); library && CheckFileIssuer(library.Path().c_str(), issuerName))
    {
        XAR_LOG(LOG_D, "%s - Calling %s...", loader.name, loader.systemCall);
        return library.Load(reserved, flags);
    }

    XAR_LOGW(
        LOG_D,
        L"%S - File (%s) is not issued by (%s). Issuer check failed. Write to Windows Event Log, SetLastError() to customized error code ERROR_FAILED_ISSUER_CHECK (0x%08X) and return NULL.",
        loader.name, fileName, issuerName, ERROR_FAILED_ISSUER_CHECK);
    SetLastError(ERROR_FAILED_ISSUER_CHECK);
    return nullptr;
}

bool CheckFileIssuer(const char* fileName, const char* issuerName)
{
    if (!fileName || !issuerName)
    {
        XAR_LOG(LOG_E, "%s - pszFile or pszIssuerName is NULL", __func__);
        return false;
    }
    return CheckFileIssuer(MBWC::MBToWCString(fileName).c_str(), MBWC::MBToWCString(issuerName).c_str());
}

bool CheckFileIssuer(const wchar_t* fileName, const wchar_t* issuerName)
{
    if (!fileName || !issuerName)
    {
        XAR_LOG(LOG_E, "%s - pwszFile or pwszIssuerName is NULL", __func__);
        return false;
    }

    XAR_LOGW(LOG_D, L"%S - Checking whether file (%s) is signed by issuer (%s)", __func__, fileName, issuerName);
    const SignatureResult result = CXarDigitalSignatureManagerEx::VerifyDigitalSignature(fileName, SIGNER_MAKER, false);
    if (result.verified)
        XAR_LOGW(LOG_D, L"%S - successfully to check digital signature for %s", __func__, fileName);
    else
        XAR_LOGW(LOG_E, L"%S - failed to check digital signature for %s, err=%d", __func__, fileName, result.error);
    return result.verified;
}
