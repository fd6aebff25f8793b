#include "base/jov_state.h"

#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/seam.h"
#include "common/text.h"

char g_szAppName[MAX_PATH];
char g_szAppPath[MAX_PATH + 1];
char g_szJovPath[MAX_PATH];
char g_szProfileSetPath[MAX_PATH];

CXarJovLock g_changeLock;
CXarJovLock g_ruleBuildLock;
CXarJovLock g_engineLock;

UniqueHandle g_hExitEvent;
UniqueHandle g_hEngineReadyEvent;
UniqueHandle g_hNicChangeEvent;
UniqueHandle g_hApplyMutex;

std::atomic<int> g_nNewPolicyComing = 0;
std::atomic<bool> g_bEnabledJOVForPolicy = false;
std::atomic<bool> g_bEnabledJOVForOpp = false;
std::atomic<bool> g_bFirstEnablePolicy = true;

XIPC_HANDLE g_hJovIPC = nullptr;

void InitGlobalVariable()
{
    CopyText(g_szAppName, GetHostProgramPath());
    CopyText(g_szAppPath, GetHostFolder());
    XAR_LOG(LOG_I, "%s - g_szAppName:%s", __func__, g_szAppName);
    XAR_LOG(LOG_I, "%s - g_szAppPath:%s", __func__, g_szAppPath);
}

std::string jov_ClientPath(std::string_view relativePath)
{
    return std::string(g_szAppPath).append(relativePath);
}

bool jov_IsStopping()
{
    return g_hExitEvent && WaitForSingleObject(g_hExitEvent.Get(), 0) == WAIT_OBJECT_0;
}

bool jov_PauseUnlessStopping(DWORD milliseconds)
{
    if (g_hExitEvent)
        return g_seam.WaitForSingleObject(g_hExitEvent.Get(), milliseconds) == WAIT_TIMEOUT;
    g_seam.Sleep(milliseconds);
    return true;
}
