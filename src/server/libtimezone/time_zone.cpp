/*
 * Reads a time offset from the registry and subtracts it from timestamps. AdjustByUTCDiff asks
 * GetCachedUTCDiff, which calls GetUTCDiff only when the object holds no valid value.
 */
#include "server/libtimezone/time_zone.h"

#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"
#include "common/seam.h"

bool GetUTCDiff(long* difference, long fallback)
{
    *difference = fallback;

    RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, REG_MISC_KEY) != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_DEBUG, "[GetUTCDiff] Open _REG_MISC_SECTION fail, set to default : %ld", fallback);
        return false;
    }

    DWORD value = 0;
    if (key.ReadDword("UTCDiff", value) != ERROR_SUCCESS)
    {
        XAR_LOG(LOG_DEBUG, "[GetUTCDiff] Query UTCDiff fail, set to default : %ld", fallback);
        return false;
    }
    *difference = static_cast<long>(value);
    XAR_LOG(LOG_DEBUG, "[GetUTCDiff] UTCDiff : %ld", *difference);
    return true;
}

bool CTimeZone::GetCachedUTCDiff(long* difference, long fallback)
{
    constexpr int64_t MAX_PAUSE_SECONDS = 10;

    const int64_t now = g_seam.Now();
    // The pause counts from the previous request, not from the last read: requests at 100, 108 and
    // 116 share one value, and one at 127 reads anew.
    if (now - std::exchange(m_lastRequest, now) > MAX_PAUSE_SECONDS)
    {
        XAR_LOGW(LOG_DEBUG, L"Reset Cache");
        ResetCache();
    }
    // A failed read counts as valid too, so its fallback stays cached until the next reset.
    if (!std::exchange(m_bValid, true))
        GetUTCDiff(&m_difference, fallback);
    *difference = m_difference;
    return true;
}

// A negative difference moves the time forward, as unsigned subtraction wraps: -3600 adds 3600.
void CTimeZone::AdjustByUTCDiff(uint32_t* time)
{
    long difference = 0;
    GetCachedUTCDiff(&difference, 0);
    *time -= static_cast<uint32_t>(difference);
}
