// Network-virus scanning and its pattern file.
#include "base/jov_settings.h"
#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "common/registry.h"
#include "common/text.h"
#include "companions/xarjovcommon.h"
#include "engine/jov_enginebinding.h"
#include "engine/jov_xarjovrixadapter.h"

#include <charconv>

namespace
{

constexpr wchar_t ENGINE_PATTERN_MASK[] = L"yxf?????.ptn";
constexpr char LIBRARY_PATTERN_MASK[] = "yxf*.ptn";
constexpr size_t PATTERN_PREFIX_LENGTH = 3;

CXarJovLock g_patternLock;
std::wstring g_loadedPattern;

std::wstring CopyLoadedPattern()
{
    const std::lock_guard lock(g_patternLock);
    return g_loadedPattern;
}

void SetLoadedPattern(std::wstring file)
{
    const std::lock_guard lock(g_patternLock);
    g_loadedPattern.swap(file);
}

int FindNewestPattern(const EngineApi& engine, YxJovContext context, const char* folder, std::wstring& file)
{
    wchar_t buffer[MAX_PATH] = {};
    uint32_t size = std::size(buffer);
    const int result =
        engine->yxJovPymGetLastPattern(context, MBWC::MBToWCString(folder).c_str(), ENGINE_PATTERN_MASK, buffer, &size);
    file = TextOf(buffer);
    return result;
}

int LoadNewestPattern(const EngineApi& engine, YxJovContext context)
{
    std::wstring newest;
    if (FindNewestPattern(engine, context, g_szAppPath, newest) != 0)
        return R_JOV_RIX_PYM_NO_PATTERN;
    if (!engine->yxJovPymIsEnabled)
        return R_JOV_RIX_ENTRY_POINT_MISSING;

    uint32_t on = FALSE;
    engine->yxJovPymIsEnabled(context, &on);
    const std::wstring loaded = CopyLoadedPattern();
    XAR_LOGW(LOG_DEBUG, L"[QEL][JOV]CXarJovQelAdapter::EnablePym() loaded pattern=[%s], new pattern=[%s]", loaded,
             newest);
    if (!on || newest == loaded)
        return R_JOV_SUCCESS;

    // Remembered only once it is in, so that a failed load is tried again.
    if (engine->yxJovPymLoadPattern(context, newest.c_str()) != 0)
        return R_JOV_RIX_PYM_LOAD_FAILED;
    SetLoadedPattern(newest);
    return R_JOV_SUCCESS;
}

// "C:\client\yxf12345.ptn" gives 12345.
uint32_t PatternNumberOf(std::string_view path)
{
    std::string_view name = path.substr(path.find_last_of("\\/:") + 1);
    name.remove_prefix(std::min(name.size(), PATTERN_PREFIX_LENGTH));
    uint32_t number = 0;
    std::from_chars(name.data(), name.data() + name.size(), number);
    return number;
}

} // namespace

void CXarJovRixAdapter::ForgetLoadedPattern()
{
    SetLoadedPattern({});
}

int CXarJovRixAdapter::EnablePym(bool bEnable)
{
    const EngineApi engine;
    if (const int error = engine->yxJovPymEnable ? engine->yxJovPymEnable(m_context, bEnable) : 0)
    {
        XAR_LOG(LOG_E, "[QEL][JOV]CXarJovQelAdapter::EnablePym() g_fpQelJovEnablePym failed=%d", error);
        return R_JOV_RIX_PYM_ENABLE_FAILED;
    }

    if (bEnable && engine->yxJovPymLoadPattern && engine->yxJovPymGetLastPattern)
    {
        if (const int error = LoadNewestPattern(engine, m_context))
            return error;
    }
    else if (!bEnable && engine->yxJovPymUnloadPattern)
    {
        if (engine->yxJovPymUnloadPattern(m_context) != 0)
            return R_JOV_RIX_PYM_UNLOAD_FAILED;
        ForgetLoadedPattern();
    }

    uint32_t on = FALSE;
    if (engine->yxJovPymIsEnabled && engine->yxJovPymIsEnabled(m_context, &on) != 0)
        return R_JOV_RIX_PYM_QUERY_FAILED;

    if (!engine->yxJovGetVersion)
    {
        XAR_LOG(LOG_E, "[QEL][JOV]CXarJovRixAdapter::EnablePym() g_fpQelJovGetVersion == NULL");
        return R_JOV_RIX_NO_GET_VERSION;
    }
    uint32_t version = 0;
    const int result = engine->yxJovGetVersion(m_context, nullptr, nullptr, nullptr, &version);
    XAR_LOG(LOG_DEBUG, "[QEL][JOV]CXarJovQelAdapter::EnablePym() Current loaded PYM pattern version=%d", version);
    return result;
}

uint32_t CXarJovRixAdapter::GetCurrentPatternVer(const char* folder, char* file, uint32_t size)
{
    const bool hasBuffer = file && size != 0;
    if (hasBuffer)
        *file = '\0';

    const EngineApi engine;
    if (!engine->yxJovPymGetLastPattern)
    {
        XAR_LOG(LOG_E, "CXarJovRixAdapter::GetCurrentPatternVer(...) g_fpQelJovGetLastPattern == NULL");
        return 0;
    }

    if (!folder)
        folder = g_szAppPath;
    std::wstring newest;
    const int result = FindNewestPattern(engine, m_context, folder, newest);
    if (!hasBuffer)
        return 0;

    // The engine knows only five-digit numbers; the policy library finds any.
    if (result == YXJOV_ERR_FILE_NOT_FOUND || result == YXJOV_ERR_PATH_NOT_FOUND)
        JOVGetLastPatternFile(folder, LIBRARY_PATTERN_MASK, file, size);
    else
        MBWC::WCToMB(newest.c_str(), file, std::min<uint32_t>(size, INT_MAX));
    return PatternNumberOf({file, strnlen(file, size)});
}

bool CXarJovRixAdapter::WriteRIXPatternToReg()
{
    char file[MAX_PATH + 1];
    const uint32_t number = GetCurrentPatternVer(nullptr, file, sizeof file);

    RegistryKey key;
    key.Open(HKEY_LOCAL_MACHINE, REG_JOV_KEY, KEY_ALL_ACCESS);
    if (key.WriteDword(JOV_VALUE_PATTERN, number) != ERROR_SUCCESS)
        return false;
    XAR_LOG(LOG_E, "jov_WriteRIXPatternToReg(): Set RIX Pattern, ver=%d, file=%s", number, file);
    return true;
}
