#include "server/libfileio/wintrust_call.h"

#include "common/seam.h"

#include <softpub.h>

#include <string>

const CERT_STRONG_SIGN_PARA* GetStrongSignPolicy(bool bStrong)
{
    static constexpr CERT_STRONG_SIGN_PARA POLICY{.cbSize = sizeof(CERT_STRONG_SIGN_PARA),
                                                  .dwInfoChoice = CERT_STRONG_SIGN_OID_INFO_CHOICE,
                                                  .pszOID = const_cast<char*>(szOID_CERT_STRONG_SIGN_OS_1)};
    return bStrong ? &POLICY : nullptr;
}

CWinTrustLibrary::CWinTrustLibrary()
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;

    UniqueModule module(LoadLibraryW((std::wstring(folder) + L"\\WinTrust.dll").c_str()));
    if (!module)
        return;

    const auto find = [&](const char* name) {
        return reinterpret_cast<void (*)()>(g_seam.GetProcAddress(module.Get(), name));
    };
    const auto acquireContext = find("CryptCATAdminAcquireContext2");
    const auto calculateHash = find("CryptCATAdminCalcHashFromFileHandle2");
    if (!acquireContext || !calculateHash)
        return;

    CryptCATAdminAcquireContext2 = reinterpret_cast<decltype(CryptCATAdminAcquireContext2)>(acquireContext);
    CryptCATAdminCalcHashFromFileHandle2 =
        reinterpret_cast<decltype(CryptCATAdminCalcHashFromFileHandle2)>(calculateHash);
    m_module = std::move(module);
}

CTrustCall::CTrustCall(const WINTRUST_DATA& settings, const TrustSubject& subject)
    : m_subject(subject), m_verifyAction(settings.dwStateAction), m_data{settings, nullptr}
{
    m_data.cbStruct = sizeof(WINTRUST_DATA);
    m_data.hWVTStateData = nullptr;
    m_data.pwszURLReference = nullptr;
}

CTrustCall::~CTrustCall()
{
    if (State())
        Close();
}

void CTrustCall::EnableMultipleSign(bool bStrong)
{
    m_signatureSettings = {.size = sizeof m_signatureSettings,
                           .flags = TrustSignatureSettings::VERIFY_AT_INDEX |
                                    TrustSignatureSettings::COUNT_SECONDARY_SIGNATURES,
                           .cryptoPolicy = GetStrongSignPolicy(bStrong)};
    m_data.cbStruct = sizeof m_data;
    m_data.signatureSettings = &m_signatureSettings;
}

LONG CTrustCall::Verify(DWORD index)
{
    if (State())
        Close();

    DescribeSubject();
    m_signatureSettings.index = index;
    const LONG status = Call(m_verifyAction);
    if (index == 0)
        m_secondaryCount = m_signatureSettings.secondaryCount;
    return status;
}

LONG CTrustCall::Close()
{
    const LONG status = Call(WTD_STATEACTION_CLOSE);
    m_data.hWVTStateData = nullptr;
    return status;
}

// Afresh for each verification, because the trust provider leaves its own file handle in these records.
void CTrustCall::DescribeSubject()
{
    if (!IsForCatalog())
    {
        m_fileInfo = {.cbStruct = sizeof m_fileInfo, .pcwszFilePath = m_subject.file};
        m_data.dwUnionChoice = WTD_CHOICE_FILE;
        m_data.pFile = &m_fileInfo;
        return;
    }

    const DWORD size = m_data.signatureSettings ? sizeof(TrustCatalogInfoEx) : sizeof(WINTRUST_CATALOG_INFO);
    m_catalogInfo = {{.cbStruct = size,
                      .pcwszCatalogFilePath = m_subject.catalog,
                      .pcwszMemberTag = m_subject.memberTag,
                      .pcwszMemberFilePath = m_subject.file},
                     m_subject.administrator};
    m_data.dwUnionChoice = WTD_CHOICE_CATALOG;
    m_data.pCatalog = &m_catalogInfo;
}

LONG CTrustCall::Call(DWORD stateAction)
{
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    m_data.dwStateAction = stateAction;
    return g_seam.WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &m_data);
}
