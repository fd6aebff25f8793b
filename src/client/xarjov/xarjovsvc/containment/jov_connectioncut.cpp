#include "containment/jov_connectioncut.h"

#include "common/child_process.h"
#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"

bool ReadConnectionTerminationFlag()
{
    return ReadMachineDword(REG_MISC_KEY, "cnqConnectionTermination") == 1u;
}

bool CutConnection()
{
    static constexpr const wchar_t* commands[] = {
        L"cmd.exe /c ipconfig /release & ipconfig /renew",
        L"cmd.exe /c ipconfig /release6 & ipconfig /renew6",
    };

    bool allStarted = true;
    for (int index = 0; index < std::ssize(commands); ++index)
    {
        if (ChildProcess().Start(commands[index], CREATE_NO_WINDOW))
        {
            XAR_LOG(LOG_D, "%s - [ConnectionTerminationForCNQ] command(%d) for release & renew ip success", __func__,
                    index);
            continue;
        }
        XAR_LOG(LOG_E, "%s - [ConnectionTerminationForCNQ]command(%d) error=%d", __func__, index, GetLastError());
        allStarted = false;
    }
    return allStarted;
}
