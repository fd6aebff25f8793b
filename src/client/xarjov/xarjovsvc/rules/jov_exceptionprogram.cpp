#include "rules/jov_exceptionprogram.h"

#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "base/jov_sync.h"
#include "common/debug_log.h"
#include "common/hex.h"
#include "common/text.h"
#include "companions/xarjovcommon.h"
#include "server/libcspencrypter/csp_encrypter.h"

#include <shlwapi.h>
#include <span>

namespace
{

constexpr wchar_t FUNCTION[] = L"CXarJovRuleTable::SetExceptionRule";

CXarJovLock g_unresolvedLock;
std::vector<std::wstring> g_vecUnresolvedApfReg;

void RememberUnresolved(std::wstring setting)
{
    const std::lock_guard lock(g_unresolvedLock);
    g_vecUnresolvedApfReg.push_back(std::move(setting));
}

std::wstring SpacedHex(std::span<const uint8_t> bytes)
{
    std::wstring text;
    for (const uint8_t byte : bytes)
        text.append(text.empty() ? L"" : L" ").append(FormatText(L"%x", byte));
    return text;
}

} // namespace

int CXarJovProgramResolver::LimitToProgram(SXAR_JOV_RULE_ACCESS& access, const wchar_t* setting, uint32_t kind)
{
    wchar_t path[MAX_PATH + 1] = {};
    const int result = JOVGetAppFilterSetting(setting, kind, path, MAX_PATH);
    if (result == JOV_ERR_NO_APPLICATION)
        return R_JOV_SUCCESS;
    if (result != R_JOV_SUCCESS)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::SetExceptionRule(...) fail to open or query failed, err = %d", result);
        if (result == JOV_ERR_APP_KEY_NOT_OPENED || result == JOV_ERR_APP_VALUE_NOT_READ)
            RememberUnresolved(setting);
        return result;
    }

    if (!IsOnLocalDisk(path))
    {
        XAR_LOGW(
            LOG_I,
            L"[CXarJovRuleTable::SetExceptionRule(...)] The path (%s) maps to an invalid disk, skip to add this exception rule",
            path);
        return R_JOV_APPLICATION_ON_INVALID_DISK;
    }

    // With a hash and no path, the engine knows the program wherever it lies.
    if (!IsHashMatchEnabled() || !SetHash(access, path))
        CopyText(access.wszAppName, path);
    access.bCalcHash = 1;
    return R_JOV_SUCCESS;
}

bool CXarJovProgramResolver::IsOnLocalDisk(const wchar_t* path)
{
    // A relative path has no root, and neither has the empty one, which would stand for every program.
    wchar_t root[MAX_PATH + 1];
    CopyText(root, path);
    PathStripToRootW(root);
    if (*root == L'\0')
        return false;

    const auto [drive, isNew] = m_driveTypes.try_emplace(root);
    if (isNew)
        drive->second = GetDriveTypeW(root);
    return drive->second != DRIVE_REMOTE && drive->second != DRIVE_NO_ROOT_DIR && drive->second != DRIVE_UNKNOWN;
}

bool CXarJovProgramResolver::IsHashMatchEnabled()
{
    if (!m_bHashMatch)
    {
        DWORD value = 0;
        jov_GetJovRegValue("EnableHashMatch", value);
        m_bHashMatch = value == 1;
    }
    return *m_bHashMatch;
}

bool CXarJovProgramResolver::SetHash(SXAR_JOV_RULE_ACCESS& access, const wchar_t* path)
{
    XAR_LOGW(LOG_D, L"%s - EnableHashMatch == 1, The path is (%s)", FUNCTION, path);
    const auto [entry, isNew] = m_digests.try_emplace(path);
    Digest& digest = entry->second;
    if (isNew)
        digest.result = CCspEncrypter().Sha1CalculateFile(path, digest.text);

    const std::vector<uint8_t> bytes = HexToBytes(digest.text);
    if (digest.result != 0 || bytes.size() != sizeof access.byHash)
    {
        XAR_LOGW(LOG_D, L"%s - File[%s] : Failed to get SHA1 : Error = %d. Use the path.", FUNCTION, path,
                 digest.result);
        return false;
    }
    XAR_LOGW(LOG_D, L"%s - File[%s], Hash[%S]", FUNCTION, path, digest.text);
    XAR_LOGW(LOG_D, L"%s - Hash converted result %s.", FUNCTION, SpacedHex(bytes));
    std::ranges::copy(bytes, access.byHash);
    return true;
}

std::vector<std::wstring> jov_CopyUnresolvedApfReg()
{
    const std::lock_guard lock(g_unresolvedLock);
    return g_vecUnresolvedApfReg;
}

void jov_ClearUnresolvedApfReg()
{
    const std::lock_guard lock(g_unresolvedLock);
    g_vecUnresolvedApfReg.clear();
}
