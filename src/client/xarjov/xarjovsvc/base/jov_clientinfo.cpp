#include "base/jov_clientinfo.h"

#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "common/file_system.h"

namespace
{

// A GUID as text, with its terminator.
constexpr DWORD ID_BYTES = 37;

void ReadSwitch(const RegistryKey& key, const char* name, DWORD& value)
{
    if (const LSTATUS error = key.ReadDword(name, value))
        XAR_LOG(LOG_FATAL, "jov_GetLocalPrivilege() fail to get %s, dwRet = %d", name, error);
    else
        XAR_LOG(LOG_DEBUG, "jov_GetLocalPrivilege() %s = %d", name, value);
}

XarMasterPorts ReadMasterPorts()
{
    std::string folder;
    if (!GetServerLocalPath(folder))
    {
        XAR_LOG(LOG_DEBUG, "jov_GetXarServerClientInfo() no server is installed on this machine.");
        return {};
    }

    const std::string ini = WithTrailingBackslash(folder) + SERVER_PORTS_FILE;
    const auto read = [&](const char* section, const char* key) {
        return GetPrivateProfileIntA(section, key, 0, ini.c_str());
    };
    const bool ssl = read("INI_SERVER_SECTION", "Master_EnableSSL") == 1;
    return {.domainPort = read("INI_SERVER_SECTION", "Master_DomainPort"),
            .sslPort = ssl ? read("INI_SERVER_SECTION", "Master_SSLPort") : 0,
            .clientLocalServerPort = read("INI_CLIENT_SECTION", "Client_LocalServer_Port")};
}

} // namespace

int jov_GetLocalPrivilege(JovLocalPrivilege& privilege)
{
    privilege = {};
    RegistryKey key;
    jov_OpenClientKey(KEY_READ, key, JOV_KEY_JOV);
    ReadSwitch(key, "AllowConfigJOV", privilege.AllowConfigJOV);
    ReadSwitch(key, JOV_VALUE_FIREWALL, privilege.EnableJOV);
    ReadSwitch(key, JOV_VALUE_IDS, privilege.EnableIDS);
    ReadSwitch(key, JOV_VALUE_ALERT, privilege.EnableJOVAlert);

    if (jov_OpenClientKey(KEY_READ, key, JOV_KEY_MISC) != ERROR_SUCCESS)
        return ERROR_SUCCESS;

    // An unlocked client may always configure its firewall.
    DWORD isLocked = 1;
    const LSTATUS status = key.ReadDword("IsLocked", isLocked);
    if (isLocked == 0)
        privilege.AllowConfigJOV = 1;
    return status;
}

int jov_GetXarServerClientInfo(XarServerClientInfo& info, XarMasterPorts* masterPorts)
{
    info = {};
    RegistryKey key;
    if (const int error = jov_OpenClientKey(KEY_READ, key, JOV_KEY_ROOT))
    {
        XAR_LOG(LOG_FATAL, "jov_GetXarServerClientInfo() fail to open client registry key, dwRet = %d", error);
        return error;
    }

    key.ReadString("Server", info.serverName, MAX_PATH);
    key.ReadString("DomainID", info.domainId, ID_BYTES);
    key.ReadString("GUID", info.clientId, ID_BYTES);
    if (key.ReadDwordOr("ASE", 0) == 0 || key.ReadDword("ServerSSLPort", info.serverPort) != ERROR_SUCCESS)
        key.ReadDword("ServerPort", info.serverPort);
    key.ReadDword("LocalServerPort", info.localServerPort);

    jov_OpenClientKey(KEY_READ, key, JOV_KEY_MISC);
    key.ReadDword("RefClientSatus", info.clientStatus);

    if (masterPorts)
        *masterPorts = ReadMasterPorts();
    return ERROR_SUCCESS;
}

bool GetServerLocalPath(std::string& folder)
{
    RegistryKey key;
    return key.Open(HKEY_LOCAL_MACHINE, REG_SERVER_INFORMATION_KEY) == ERROR_SUCCESS &&
           key.ReadString("Local_Path", folder, MAX_PATH) == ERROR_SUCCESS && !folder.empty();
}
