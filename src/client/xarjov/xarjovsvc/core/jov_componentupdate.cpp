#include "core/jov_componentupdate.h"

#include "base/jov_result.h"
#include "build_settings.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/text.h"
#include "core/jov_application.h"
#include "engine/jov_xarjovrixadapter.h"

namespace
{

int UpdateFrom(const std::string& folder)
{
    XAR_LOG(LOG_DEBUG, "jov_UpdateRixComponent() update from %s", folder);
    bool restarted = false;
    const int result = g_lpQelAdapter->UpdateComponent(folder.c_str(), &restarted);
    XAR_LOG(LOG_DEBUG, "jov_UpdateRixComponent() dwRet = %d, bRestarted = %d", result, restarted);
    // Drivers that wait for a reboot are no failure: the record tells which are in place.
    const bool bDone = result == R_JOV_UPDATE_SIGNALLED || result == R_JOV_RIX_NEED_REBOOT;
    const int updated = bDone ? R_JOV_SUCCESS : result;

    // The engine forgot the rules when it stopped, also if the new drivers did not come up.
    const int applied = restarted ? jov_SignalApplyProfile() : R_JOV_SUCCESS;
    return updated != R_JOV_SUCCESS ? updated : applied;
}

// An engine update moves the whole download folder into the client folder, where these files
// would replace other components of the client.
bool DeleteForeignComponents(const std::string& folder)
{
    bool found = false;
    for (const std::string_view name : SplitText(XARJOV_FOREIGN_COMPONENTS, ','))
    {
        const std::string path = folder + std::string(name);
        if (!PathExists(path))
            continue;
        XAR_LOG(LOG_D, "[jov_UpdateRixComponent] Push black listed file to list");
        DeleteFileA(path.c_str());
        found = true;
    }
    return found;
}

} // namespace

int jov_UpdateRixComponent()
{
    const int result = UpdateFrom(g_szAppPath);
    // Most updates arrive straight in the client folder, and then there is no download folder.
    const std::string downloads = jov_ClientPath(JOV_DOWNLOAD_FOLDER);
    if (!PathExists(downloads) || DeleteForeignComponents(downloads))
        return result;
    return UpdateFrom(downloads);
}
