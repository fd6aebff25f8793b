#include "core/jov_logon.h"

#include "base/jov_state.h"
#include "common/debug_log.h"
#include "companions/xarjovcommon.h"
#include "core/jov_application.h"

#include <algorithm>

namespace
{

// A name as the host gave it, which need not be terminated.
struct UserName
{
    wchar_t text[MAX_USER_NAME_BYTES / sizeof(wchar_t) + 1] = {};
    uint32_t size = 0;

    bool operator==(const UserName&) const = default;
};

CXarJovLock g_logonLock;
int g_nLogons = 0;
UserName g_user;

// Counts the logon. True when it changes the name by which profiles are selected.
bool RecordLogon(const UserName& user, bool hasBoundProfiles)
{
    const std::lock_guard lock(g_logonLock);
    const int logons = ++g_nLogons;
    if (!hasBoundProfiles)
        return false;

    if (logons == 1 && user.size < MAX_USER_NAME_BYTES)
    {
        g_user = user;
        return true;
    }
    if (logons == 2 && user != g_user)
    {
        g_user = {};
        return true;
    }
    if (logons == 2)
        --g_nLogons; // the same user again counts once
    return false;
}

// Counts the logoff, and gives the number of logons that it leaves; -1 when there was none.
int RecordLogoff()
{
    const std::lock_guard lock(g_logonLock);
    if (g_nLogons < 1)
        return -1;

    const int logons = --g_nLogons;
    if (logons == 0)
        g_user = {};
    else if (logons == 1)
        g_nLogons = 0; // it is not known who stays, so the next logon counts as the first
    return logons;
}

} // namespace

int jov_LogonUser(const wchar_t* userName, uint32_t sizeInBytes)
{
    constexpr char function[] = "jovLogonUser";
    UserName user;
    user.size = sizeInBytes;
    memcpy(user.text, userName, std::min(sizeInBytes, MAX_USER_NAME_BYTES));
    XAR_LOG(LOG_D, "%s - UserName[%S], size = %u", function, user.text, sizeInBytes);

    const bool hasBoundProfiles = JOVHasUIDBindedProfileA(g_szProfileSetPath) != 0;
    if (hasBoundProfiles)
        XAR_LOG(LOG_D, "%s - Prepare to apply profile in LogonUser event.", function);
    else
        XAR_LOG(LOG_D, "%s - No profile binded with UserName[%S], skip apply profile", function, user.text);
    return RecordLogon(user, hasBoundProfiles) ? jov_SignalApplyProfile() : 0;
}

void jov_Logoff()
{
    if (!JOVHasUIDBindedProfileA(g_szProfileSetPath))
    {
        XAR_LOG(LOG_DEBUG, "No profile binded with any UserName, skip apply profile in logoff event");
        return;
    }
    XAR_LOG(LOG_DEBUG, "jovLogoff() prepare to apply profile in LogOff event.");

    const int logons = RecordLogoff();
    if (logons == 0)
        jov_SignalApplyProfile();
    if (logons == 0 || logons == 1)
        jov_SendIpc(IPC_CMD_FW_STATUS_CHANGED);
}

std::wstring jov_GetLogonUserName()
{
    const std::lock_guard lock(g_logonLock);
    return g_user.text;
}
