#include "core/jov_xarjovdump.h"

#include "common/debug_log.h"
#include "engine/jov_xarjovrixadapter.h"
#include "network/jov_localaddresses.h"

#include <fstream>

void CXarJovDump::DumpJovConfiguration(const char* path)
{
    if (!path || !*path)
    {
        XAR_LOG(LOG_FATAL, "CXarJovDump::DumpJovConfiguration(...) with invalid parameter.");
        return;
    }
    std::ofstream report(path);
    if (!report)
    {
        XAR_LOG(LOG_FATAL, "CXarJovDump::DumpJovConfiguration(%s) fail to open file for write, error = %d", path,
                GetLastError());
        return;
    }

    // Only the older engine interface counted its channels, and only it could list the engine's state.
    // An adapter loads the engine library, which only an initialised module would unload again.
    uint32_t openChannels = 0;
    if (g_lpQelAdapter)
        const CXarJovRixAdapter adapter(true, &openChannels);
    report << "Total IP: " << g_nNumOfNic << "\n\n";
    if (openChannels == 0)
        report << "JOV is not started.\n";
}
