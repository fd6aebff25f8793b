#include "client/libxaryxproxy/proxy_registry.h"

#include "common/debug_log.h"
#include "common/ipc.h"
#include "common/registry.h"

std::wstring ProxyFamilyKey(const std::wstring& subkey, ProxyKind kind)
{
    return (kind == PROXY_KIND_KESTOR ? L"SOFTWARE\\Corvane\\Kestor\\" : REG_YXPROXY_KEY "\\") + subkey;
}

bool XarReadReg(const std::wstring& subkey, const std::wstring& name, DWORD& value)
{
    RegistryKey key;
    LSTATUS error = key.Open(HKEY_LOCAL_MACHINE, subkey);
    if (error)
        XAR_LOGW(LOG_W, L"%S - fail to open key (%s) with win32 error [%d]", __func__, subkey, error);
    else if ((error = key.ReadDword(name, value)))
        XAR_LOGW(LOG_W, L"%S - fail to query value (%s\\%s) with win32 error [%d]", __func__, subkey, name, error);
    return !error;
}

bool XarWriteReg(const std::wstring& subkey, const std::wstring& name, DWORD value)
{
    RegistryKey key;
    LSTATUS error = key.Create(HKEY_LOCAL_MACHINE, subkey);
    if (error)
        XAR_LOGW(LOG_E, L"%S - fail to create key (%s) with win32 error [%d]", __func__, subkey, error);
    else if ((error = key.WriteDword(name, value)))
        XAR_LOGW(LOG_E, L"%S - fail to set value (%s\\%s) with win32 error [%d]", __func__, subkey, name, error);
    return !error;
}

void NotifyLockResourceYxpx(bool bLock)
{
    XAR_LOG(LOG_D, "%s - >> bLock = [%d]", __func__, bLock);
    const uint32_t payload = bLock;
    SendIpcCommandOnce("YXPX_NOTIFY_MERVIC", IPC_CMD_LOCK_RESOURCE, BytesOf(payload));
    XAR_LOG(LOG_D, "%s - <<", __func__);
}
