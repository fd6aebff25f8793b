// Answers whether a feature switch is on:
//     GetConfigureManagerInstance().IsEnable(CConfigureId::ID_ENABLE_FIREWALL_ALERT)
#pragma once

#include "client/libketlintcfgmanager/configure_container.h"
#include "client/libketlintcfgmanager/configure_result.h"

namespace KetlIntegration
{

// A full client answers each switch with its default; a managed or hosted one asks the registry each time.
// The kind of client is found once, on construction. Operations that can fail return a ConfigureResult.
class CConfigureManager : private CConfigureContainer
{
public:
    CConfigureManager();
    ~CConfigureManager() override;

    using CConfigureContainer::DeInitialize;
    using CConfigureContainer::Initialize;

    // An unknown switch is off.
    bool IsEnable(uint32_t id) const;

    // Write every switch to the registry, with its default where the file lacks it, and return the first
    // failure. The narrow path is UTF-8.
    int CreateKeyFromIniA(const char* iniPath, bool runCallbacks) const;
    int UpdateKeyFromIniA(const char* iniPath, bool runCallbacks) const;
    int CreateKeyFromIniW(const wchar_t* iniPath, bool runCallbacks) const;
    int UpdateKeyFromIniW(const wchar_t* iniPath, bool runCallbacks) const;

    static int GetRegistryValueInteger(const wchar_t* name, uint32_t& value);
    static int SetRegistryValueInteger(const wchar_t* name, uint32_t value);
    static int GetIniValueInteger(const wchar_t* section, const wchar_t* key, int fallback, const wchar_t* iniPath);

    // Not while another thread calls IsEnable; the same holds for Initialize and DeInitialize.
    int ReloadConfigureCache();

    static bool IsRunAsQuorvelClient();

private:
    std::map<uint32_t, uint32_t> m_cache;
    bool m_bFullClient = true;
};

// Made on first use, and kept until the process ends.
CConfigureManager& GetConfigureManagerInstance();

} // namespace KetlIntegration
