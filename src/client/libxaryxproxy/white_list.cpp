#include "client/libxaryxproxy/white_list.h"

#include "build_settings.h"
#include "client/libxaryxproxy/proxy_registry.h"
#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "common/registry.h"
#include "common/text.h"

namespace
{

constexpr wchar_t WHITE_LIST_SUBKEY[] = L"WhiteList";
constexpr wchar_t HTTP_REDIRECT_KEY[] = REG_YXPROXY_KEY "\\ProtocolHandler\\http\\redirect";

struct ProgramEntry
{
    std::wstring id;
    std::wstring program;
};

bool IsValidEntryId(const wchar_t* entryId)
{
    return entryId && *entryId && !wcschr(entryId, L'\\');
}

std::wstring EntryKey(const wchar_t* entryId)
{
    return ProxyFamilyKey(WHITE_LIST_SUBKEY) + L'\\' + entryId;
}

int WriteEntry(const wchar_t* entryId, const wchar_t* valueName, DWORD type, const void* data, DWORD size)
{
    constexpr char FUNCTION[] = "AddHttpNegativeRedirection";

    RegistryKey key;
    LSTATUS error = key.Create(HKEY_LOCAL_MACHINE, EntryKey(entryId));
    if (error)
        XAR_LOG(LOG_DEBUG, "%s - open Key failed. win32 error = [%d]", FUNCTION, error);
    else if ((error = key.Write(valueName, type, data, size)))
        XAR_LOG(LOG_DEBUG, "%s - RegSetValueEx failed. win32 error = [%d]", FUNCTION, error);
    else
        XAR_LOG(LOG_DEBUG, "%s - finished.", FUNCTION);
    return error ? R_YXPX_WHITE_LIST_FAILED : R_YXPX_OK;
}

// "ID=program,ID=program"
std::vector<ProgramEntry> ParseGroup(std::string_view setting)
{
    std::vector<ProgramEntry> entries;
    for (const std::string_view item : SplitText(setting, ','))
    {
        const std::wstring text = MBWC::MBToWCString(std::string(item).c_str(), nullptr, CP_UTF8);
        if (const size_t equals = text.find(L'='); equals != text.npos)
            entries.push_back({text.substr(0, equals), text.substr(equals + 1)});
    }
    return entries;
}

void AddGroup(std::string_view setting)
{
    for (const ProgramEntry& entry : ParseGroup(setting))
        AddHttpNegativeRedirection(entry.id.c_str(), entry.program.c_str());
}

void RemoveGroup(std::string_view setting)
{
    for (const ProgramEntry& entry : ParseGroup(setting))
        RemoveWhiteListEntry(entry.id.c_str());
}

void AddHostedClientEntries()
{
    AddGroup(XARJOV_PROXY_HOSTED_WHITE_LIST);
    if (GetProxyKind() == PROXY_KIND_YXPROXY)
        AddGroup(XARJOV_PROXY_HOSTED_LEGACY_ENTRY);
    else
        RemoveGroup(XARJOV_PROXY_HOSTED_LEGACY_ENTRY);

    // Stored in network byte order.
    if (in_addr address; inet_pton(AF_INET, XARJOV_PROXY_VIDEO_ADDRESS, &address) == 1)
        AddHttpNegativeRedirection(L"webvideocore", address.s_addr);
}

void ApplyVpnClientSwitch()
{
    constexpr wchar_t ENTRY_ID[] = L"CISCOVPNCLIENT";
    constexpr wchar_t PROGRAM[] = L"Agent.exe";

    DWORD ignored = 0;
    if (!XarReadReg(ProxyFamilyKey(WHITE_LIST_SUBKEY), L"IgnoreCiscoVpnClient", ignored))
        return;
    if (!ignored)
    {
        RemoveWhiteListEntry(ENTRY_ID);
        return;
    }
    XAR_LOGW(LOG_E, L"%s - Add Cisco VPN client process [%s] into YxProxy's whitelist.", L"AddWhiteListToReg", PROGRAM);
    AddHttpNegativeRedirection(ENTRY_ID, PROGRAM);
}

} // namespace

int AddHttpNegativeRedirection(const wchar_t* entryId, const wchar_t* processFileName)
{
    if (!IsValidEntryId(entryId) || !processFileName)
        return R_YXPX_WHITE_LIST_FAILED;

    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(HTTP_REDIRECT_KEY) + L'\\' + entryId).c_str());

    // The proxy's format has the name without its terminator.
    return WriteEntry(entryId, L"ProcessImageName", REG_SZ, processFileName, wcslen(processFileName) * sizeof(wchar_t));
}

int AddHttpNegativeRedirection(const wchar_t* entryId, DWORD ipv4Address)
{
    if (!IsValidEntryId(entryId))
        return R_YXPX_WHITE_LIST_FAILED;
    return WriteEntry(entryId, L"IPv4", REG_DWORD, &ipv4Address, sizeof ipv4Address);
}

void RemoveWhiteListEntry(const wchar_t* entryId)
{
    if (IsValidEntryId(entryId))
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, EntryKey(entryId).c_str());
}

void AddWhiteListToReg()
{
    AddGroup(XARJOV_PROXY_WHITE_LIST);
    if (MachineKeyExists(REG_HOSTED_AGENT_KEY))
        AddHostedClientEntries();
    ApplyVpnClientSwitch();
}
