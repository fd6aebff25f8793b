#include "core/jov_policyselection.h"

#include "base/jov_platform.h"
#include "common/debug_log.h"
#include "common/mbwc.h"
#include "core/jov_logon.h"

namespace
{

std::wstring Widen(const char* what, const std::string& text)
{
    DWORD error = 0;
    std::wstring wide = MBWC::MBToWCString(text.c_str(), &error);
    if (error != 0)
        XAR_LOG(LOG_ERROR, "jov_GetPolicy(...) fail to convert %s to UNICODE, error = %d", what, error);
    return wide;
}

struct Selection
{
    uint32_t policyId = 0;
    uint32_t profileIndex = 0;
};

int Select(JovProfileSet profileSet, const JovLocalAddress& entry, const XarServerClientInfo& client,
           JovLocationMode mode, Selection& selection)
{
    const std::string address = entry.address.ToString();
    const std::wstring user = jov_GetLogonUserName();
    const uint32_t status = client.clientStatus == 0 ? JOV_CLIENT_STATUS_ZERO : JOV_CLIENT_STATUS_NONZERO;
    XAR_LOG(LOG_I,
            "jov_GetPolicy(...) IP = %s, DomainID = %s, ClientID = %s, PlatformID = 0x%x, UserName = %S, "
            "NIC = %S, ClientStatus = 0x%x, IFtype = %d, DefaultGWIP = 0x%x, LocationMode = %d",
            address, client.domainId, client.clientId, g_dwPlatformID, user, entry.description, status,
            entry.gateway.IFtype, entry.gateway.DefaultGWIP, mode);

    if (jov_IsWindows9x())
    {
        return JOVGetProfilePolicyIDExA(address.c_str(), client.domainId.c_str(), client.clientId.c_str(),
                                        g_dwPlatformID, MBWC::WCToMBString(user.c_str()).c_str(),
                                        MBWC::WCToMBString(entry.description.c_str()).c_str(), status, &entry.gateway,
                                        &selection.policyId, &selection.profileIndex, profileSet, mode);
    }
    return JOVGetProfilePolicyIDExW(Widen("IP", address).c_str(), Widen("domain ID", client.domainId).c_str(),
                                    Widen("client ID", client.clientId).c_str(), g_dwPlatformID, user.c_str(),
                                    entry.description.c_str(), status, &entry.gateway, &selection.policyId,
                                    &selection.profileIndex, profileSet, mode);
}

void FreeProfileSet(JovProfileSet profileSet)
{
    JOVFreeProfileSet(profileSet, 0);
}

int SelectFromFile(const char* path, JovLocalAddress& entry, const XarServerClientInfo& client, uint32_t& policyId,
                   JovLocationMode mode)
{
    if (!path || !*path)
        return JOV_ERR_INVALID_PARAMETER;
    UniqueResource<JovProfileSet, FreeProfileSet> profileSet;
    if (const int result = JOVOpenProfileSetFileA(path, profileSet.Put()))
        return result;

    Selection selection;
    if (const int result = Select(profileSet.Get(), entry, client, mode, selection))
    {
        XAR_LOG(LOG_FATAL, "jov_GetPolicy(...) fail to get policy ID, dwRet = %d", result);
        return result;
    }
    policyId = selection.policyId;
    JOVGetProfilePrivilege(selection.profileIndex, &entry.privilege, profileSet.Get());
    return JOVFreeProfileSet(profileSet.Release(), 0);
}

} // namespace

int jov_GetPolicy(const char* profileSetPath, JovLocalAddress& entry, const XarServerClientInfo& client,
                  uint32_t& policyId, JovLocationMode mode)
{
    entry.privilege = 0;
    const int result = SelectFromFile(profileSetPath, entry, client, policyId, mode);
    entry.policyId = policyId;
    jov_StoreSelection(entry);
    XAR_LOG(LOG_DEBUG, "jov_GetPolicy(%s, nIndex = %d, mode = %d) PolicyID = %d, Privilege = %d, dwRet = %d",
            profileSetPath, entry.index, mode, policyId, entry.privilege, result);
    return result;
}
