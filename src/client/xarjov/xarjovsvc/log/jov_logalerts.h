// Tells the client's monitor about outbound traffic that was logged.
#pragma once

#include "log/jov_logrecords.h"

#include <optional>
#include <string>
#include <vector>

// Lives for one flush, in which it looks at the local addresses and at each setting only once.
class CXarJovAlertSender
{
public:
    // `bEnableAlert` holds for the records of addresses that are not, or no longer, in the local list.
    explicit CXarJovAlertSender(bool bEnableAlert);

    void SendIfDue(const SXAR_JOV_LOG_ITEM& record);

private:
    struct AddressSwitch
    {
        std::string address;
        bool alertEnabled;
    };

    bool IsSwitchedOn(const SXAR_JOV_LOG_ITEM& record);
    std::optional<bool> GetUserOverride();
    bool IsAllowedByClient();

    bool m_bEnableAlert;
    std::vector<AddressSwitch> m_addresses;
    bool m_bUserOverrideRead = false;
    std::optional<bool> m_userOverride;
    std::optional<bool> m_allowedByClient;
};
