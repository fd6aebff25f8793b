#include "common/ini_profile_cache.h"

#include "common/file_system.h"
#include "common/mbwc.h"
#include "common/seam.h"
#include "common/text.h"

bool CIniProfileCache::InitA(const char* path, DWORD lifetimeSeconds)
{
    m_path = path ? path : "";
    if (lifetimeSeconds != 0)
        m_lifetimeMs = static_cast<DWORD>(std::min<uint64_t>(lifetimeSeconds * 1000ull, MAXDWORD));
    return PathExists(m_path);
}

bool CIniProfileCache::InitW(const wchar_t* path, DWORD lifetimeSeconds)
{
    return InitA(MBWC::WCToMBString(path).c_str(), lifetimeSeconds);
}

template <class Value, class Read>
Value CIniProfileCache::Lookup(Entries<Value>& entries, const char* section, const char* key, int bypass, Read read)
{
    if (bypass == 1 || !section || !key)
        return read();

    const std::string entryKey = std::string(section) + ":" + key;
    const auto findFresh = [&]() -> const Value* {
        const auto found = entries.find(entryKey);
        const bool fresh = found != entries.end() && g_seam.GetTickCount() - found->second.tickWhenRead <= m_lifetimeMs;
        return fresh ? &found->second.value : nullptr;
    };

    if (const std::shared_lock lock(m_lock); const Value* value = findFresh())
        return *value;

    const std::lock_guard lock(m_lock);
    if (const Value* value = findFresh())
        return *value;
    return entries.insert_or_assign(entryKey, Entry<Value>{read(), g_seam.GetTickCount()}).first->second.value;
}

DWORD CIniProfileCache::GetStringA(char* text, const char* section, const char* key, const char* fallback, DWORD size,
                                   int bypass)
{
    if (!text || size == 0)
        return 0;
    return CopyText(text, size, Lookup(m_texts, section, key, bypass, [&] {
                        return std::string(
                            text, GetPrivateProfileStringA(section, key, fallback, text, size, m_path.c_str()));
                    }));
}

DWORD CIniProfileCache::GetStringW(wchar_t* text, const wchar_t* section, const wchar_t* key, const wchar_t* fallback,
                                   DWORD size, int bypass)
{
    if (!text || size == 0)
        return 0;
    std::string narrow(size, '\0');
    GetStringA(narrow.data(), MBWC::WCToMBString(section).c_str(), MBWC::WCToMBString(key).c_str(),
               MBWC::WCToMBString(fallback).c_str(), size, bypass);
    text[0] = L'\0';
    return std::max(MBWC::MBToWC(narrow.c_str(), text, size), 1) - 1;
}

int CIniProfileCache::GetIntA(const char* section, const char* key, int fallback, int bypass)
{
    return Lookup(m_numbers, section, key, bypass,
                  [&]() -> int { return GetPrivateProfileIntA(section, key, fallback, m_path.c_str()); });
}

int CIniProfileCache::GetIntW(const wchar_t* section, const wchar_t* key, int fallback, int bypass)
{
    return GetIntA(MBWC::WCToMBString(section).c_str(), MBWC::WCToMBString(key).c_str(), fallback, bypass);
}
