// The table of the client's feature switches.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace KetlIntegration
{

// The switches that code asks for by name.
struct CConfigureId
{
    static constexpr uint32_t ID_ENABLE_FIREWALL_ALERT = 112;
    static constexpr uint32_t ID_ASK_REBOOT_FOR_QEL_DRIVER = 119;
    static constexpr uint32_t ID_SYSTEM_TRAY_ICON = 120;
    static constexpr uint32_t ID_ENABLE_IPV6_LISTENING = 177;
};

struct CConfigureKey
{
    std::wstring name; // of its registry value, and of its key in an ini file
    uint32_t defaultValue = 0;
    uint32_t (*callback)(uint32_t) = nullptr; // run after the switch was written
};

class CConfigureContainer : protected CConfigureId
{
public:
    CConfigureContainer();
    virtual ~CConfigureContainer();

    void Initialize();
    void DeInitialize();

protected:
    std::map<uint32_t, CConfigureKey> m_table;
};

} // namespace KetlIntegration
