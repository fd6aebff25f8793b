#include "core/jov_lifecycle.h"

#include "base/jov_platform.h"
#include "containment/jov_xarjovopp.h"
#include "core/jov_callbackgate.h"
#include "core/jov_engineevents.h"
#include "core/jov_service.h"
#include "engine/jov_xarjovexceptiontable.h"
#include "log/jov_xarjovlogmanager.h"
#include "network/jov_localaddresses.h"
#include "network/jov_serveraddresses.h"
#include "network/jov_xarjovnetcontrol.h"
#include "rules/jov_xarjovruletable.h"

namespace
{

constexpr char IPC_CHANNEL_NAME[] = "JOV";

bool g_bInitialized = false;

} // namespace

bool jov_InitializeModule()
{
    jov_GetOS();
    if (!jov_IsSupportedPlatform())
        return false;

    InitGlobalVariable();
    if (!g_bInitialized)
    {
        CXarJovRixAdapter::ForgetEngineState();
        jov_ResetEngineEvents();
    }
    g_bInitialized = true;

    g_lpJovExceptionTable.Create();
    g_lpJovNetControl.Create();
    g_lpQelAdapter.Create();
    g_lpJovLog.Create();
    g_lpTimeZone.Create();
    if (!g_hJovIPC)
        g_hJovIPC = XIPC_Init(0, 0, IPC_CHANNEL_NAME);
    jov_OpenCallbackGate();
    return true;
}

void jov_FinalizeModule()
{
    // A host need not have stopped the service, and the engine then goes on filtering. So an application under
    // way gets to finish before the exit event, which would leave the engine with half of its rules.
    jov_CloseCallbackGate();
    jov_DismissNicChangeThread();
    jov_EndServiceThreads();
    CXarJovOpp::RetryIsolationCleanUp();

    g_lpJovLog.Destroy();
    if (g_lpQelAdapter)
    {
        // Without a stop the engine still holds our callbacks, and would call into the unloaded module.
        // Nothing of ours registers one any more: the threads have ended.
        g_lpQelAdapter->ReleaseCallbacks();
        CXarJovRixAdapter::UnloadQelApi();
        CXarJovRixAdapter::UnloadRixApi();
        g_lpQelAdapter.Destroy();
    }
    g_lpJovNetControl.Destroy();
    g_lpJovExceptionTable.Destroy();
    g_lpTimeZone.Destroy();

    jov_ClearLocalAddresses();
    jov_ClearServerAddresses();
    jov_ClearUnresolvedApfReg();
    jov_CleanUp();
    if (g_hJovIPC)
        XIPC_DeInit(&g_hJovIPC);
    g_hJovIPC = nullptr;
    g_bInitialized = false;
}

bool jov_IsModuleInitialized()
{
    return g_bInitialized;
}
