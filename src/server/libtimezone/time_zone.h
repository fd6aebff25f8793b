// The client's difference from UTC in seconds, by which the server wants uploaded times shifted.
#pragma once

#include <cstdint>

// False when the setting cannot be read; `difference` is then the fallback.
bool GetUTCDiff(long* difference, long fallback);

// Keeps the difference for as long as requests follow each other closely. Not for concurrent use.
class CTimeZone
{
public:
    bool GetCachedUTCDiff(long* difference, long fallback);
    void AdjustByUTCDiff(uint32_t* time);
    void ResetCache() { m_bValid = false; }

private:
    long m_difference = 0;
    bool m_bValid = false;
    int64_t m_lastRequest = 0;
};
