// WinVerifyTrust, and what Windows 8 added to its library for files with several signatures.
#pragma once

#include "common/unique_resource.h"

#include <wincrypt.h>
#include <wintrust.h>

// The toolchain's headers end these records where Windows 7 did.
struct TrustSignatureSettings
{
    static constexpr DWORD VERIFY_AT_INDEX = 0x1;
    static constexpr DWORD COUNT_SECONDARY_SIGNATURES = 0x2;

    DWORD size;
    DWORD index;
    DWORD flags;
    DWORD secondaryCount;
    DWORD verifiedIndex;
    const CERT_STRONG_SIGN_PARA* cryptoPolicy;
};

struct TrustDataEx : WINTRUST_DATA
{
    TrustSignatureSettings* signatureSettings;
};

struct TrustCatalogInfoEx : WINTRUST_CATALOG_INFO
{
    HCATADMIN administrator;
};

#ifndef _WIN64
static_assert(sizeof(TrustSignatureSettings) == 24);
static_assert(sizeof(WINTRUST_DATA) == 48 && sizeof(TrustDataEx) == 52);
static_assert(sizeof(WINTRUST_CATALOG_INFO) == 36 && sizeof(TrustCatalogInfoEx) == 40);
#endif

// Null when the option is off.
const CERT_STRONG_SIGN_PARA* GetStrongSignPolicy(bool bStrong);

// The system's WinTrust.dll. The entry points are both there, or both null.
class CWinTrustLibrary
{
public:
    CWinTrustLibrary();

    bool SupportsMultipleSign() const { return static_cast<bool>(m_module); }

    BOOL(WINAPI* CryptCATAdminAcquireContext2)
    (HCATADMIN*, const GUID*, const wchar_t*, const CERT_STRONG_SIGN_PARA*, DWORD) = nullptr;
    BOOL(WINAPI* CryptCATAdminCalcHashFromFileHandle2)(HCATADMIN, HANDLE, DWORD*, BYTE*, DWORD) = nullptr;

private:
    UniqueModule m_module;
};

// A file with its embedded signatures or, when `catalog` is set, as a member of that catalog.
struct TrustSubject
{
    const wchar_t* file;
    const wchar_t* catalog = nullptr;
    const wchar_t* memberTag = nullptr;
    HCATADMIN administrator = nullptr;
};

// Verifications of one subject. The state that each leaves, failed or not, is closed before the next and at the end.
class CTrustCall
{
public:
    // `settings` gives all but the size, the subject and the state.
    CTrustCall(const WINTRUST_DATA& settings, const TrustSubject& subject);
    CTrustCall(const CTrustCall&) = delete;
    CTrustCall& operator=(const CTrustCall&) = delete;
    ~CTrustCall();

    // Only where CWinTrustLibrary supports it.
    void EnableMultipleSign(bool bStrong);

    // Index 0 is the primary signature.
    LONG Verify(DWORD index = 0);
    LONG Close();

    HANDLE State() const { return m_data.hWVTStateData; }
    bool IsForCatalog() const { return m_subject.catalog != nullptr; }

    // As the verification of the primary signature reported it.
    DWORD SecondaryCount() const { return m_secondaryCount; }

private:
    void DescribeSubject();
    LONG Call(DWORD stateAction);

    const TrustSubject m_subject;
    const DWORD m_verifyAction;
    TrustDataEx m_data;
    TrustSignatureSettings m_signatureSettings{};
    WINTRUST_FILE_INFO m_fileInfo{};
    TrustCatalogInfoEx m_catalogInfo{};
    DWORD m_secondaryCount = 0;
};
