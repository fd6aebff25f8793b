/*
 * Remembers which program paths have been announced as mail clients, and sends an IPC message for
 * one that is not among them. The port is tested before the lock is taken, so other traffic does
 * not wait for it.
 */
#include "core/jov_mailclients.h"

#include "base/jov_state.h"
#include "common/debug_log.h"
#include "engine/jov_rulerecords.h"

#include <algorithm>
#include <set>

namespace
{

// Held from the test to the insertion, so that simultaneous connections give one announcement.
CXarJovLock g_mailClientLock;
std::set<std::string> g_mailClients;

bool IsMonitoredDstPort(uint32_t port)
{
    const bool bMonitored = std::ranges::count(JOV_MONITORED_MAIL_PORTS, port) != 0;
    XAR_LOG(LOG_D, "%s - port(%d), result(%d)", __func__, port, bMonitored);
    return bMonitored;
}

bool IsNewFoundMailClient(const std::string& path)
{
    return !g_mailClients.contains(path);
}

void AddMailClientPath(const std::string& path)
{
    g_mailClients.insert(path);
}

} // namespace

void jov_NoticeMailClient(const std::string& path, uint32_t destinationPort)
{
    if (path.empty() || !IsMonitoredDstPort(destinationPort))
        return;

    const std::lock_guard lock(g_mailClientLock);
    // The extra element is the terminating null, which is sent too: a path of 12 characters goes
    // out as 13 bytes.
    const std::span terminatedPath(path.c_str(), path.size() + 1);
    if (IsNewFoundMailClient(path) && jov_SendIpc(IPC_CMD_NEW_MAIL_CLIENT, std::as_bytes(terminatedPath)))
        AddMailClientPath(path);
}

void jov_ForgetMailClients()
{
    const std::lock_guard lock(g_mailClientLock);
    g_mailClients.clear();
}
