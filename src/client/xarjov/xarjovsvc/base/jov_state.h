// The state that the whole service shares. docs/architecture.md gives the order of the locks.
#pragma once

#include "base/jov_sync.h"
#include "common/ipc.h"

#include <atomic>
#include <new>
#include <string>

// Owns one of the objects that live from dllInitialize to dllFinalize. It has no destructor on purpose:
// unloading the DLL must not run theirs under the loader lock.
template <class T>
class ModuleObject
{
public:
    // Keeps an object that exists. Without memory there is none afterwards, which every user tolerates.
    template <class... Arguments>
    void Create(Arguments... arguments)
    {
        if (!m_object)
            m_object = new (std::nothrow) T(arguments...);
    }

    // The object stays reachable while its destructor runs, for the threads that this waits for.
    void Destroy()
    {
        delete Get();
        m_object = nullptr;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    std::atomic<T*> m_object = nullptr;
};

// The host's executable, and its folder with the trailing backslash: the client folder.
extern char g_szAppName[MAX_PATH];
extern char g_szAppPath[MAX_PATH + 1];
void InitGlobalVariable();

// The policy folder, with the trailing backslash, and the profile set in it. Set by jov_GetProfileName.
extern char g_szJovPath[MAX_PATH];
extern char g_szProfileSetPath[MAX_PATH];

inline constexpr char JOV_FOLDER_NAME[] = "JOV";

// Where the client's updater leaves new drivers and patterns.
inline constexpr char JOV_DOWNLOAD_FOLDER[] = "temp\\jov\\";

// The path of a file in the client folder.
std::string jov_ClientPath(std::string_view relativePath);

// Held by the location, address and adapter change handlers for their whole run.
extern CXarJovLock g_changeLock;

// Held while policy files are read or written and while rule sets are built and swapped. Unlike the apply
// mutex it is not held across child processes, so a quarantine order can afford to wait for it.
extern CXarJovLock g_ruleBuildLock;

// Held around adding and activating rule sets, reading a rule, and switching filtering.
extern CXarJovLock g_engineLock;

// These exist from the first jovStartService to dllFinalize.
extern UniqueHandle g_hExitEvent;
extern UniqueHandle g_hEngineReadyEvent;
extern UniqueHandle g_hNicChangeEvent;
extern UniqueHandle g_hApplyMutex;

// The exit event is signalled.
bool jov_IsStopping();

// Pauses for that long, unless the exit event cuts it short; then the answer is false.
bool jov_PauseUnlessStopping(DWORD milliseconds);

// The number of jovSetAllPolicyInfo calls under way. While there is one, a rule table stops between rules.
extern std::atomic<int> g_nNewPolicyComing;

// Who has filtering switched on in the engine, and whether a policy has said so since the engine started.
extern std::atomic<bool> g_bEnabledJOVForPolicy;
extern std::atomic<bool> g_bEnabledJOVForOpp;
extern std::atomic<bool> g_bFirstEnablePolicy;

// The module's channel to the rest of the client; null when there is none.
extern XIPC_HANDLE g_hJovIPC;

inline IpcResult jov_SendIpc(const IpcCommand& command, std::span<const std::byte> payload = {})
{
    return SendIpcCommand(g_hJovIPC, command, payload);
}
