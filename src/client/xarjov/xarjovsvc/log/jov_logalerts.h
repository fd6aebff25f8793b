// Tells the client's monitor about outbound traffic that was logged.
#pragma once

#include "log/jov_logrecords.h"

#include <optional>
#include <string>
#include <vector>

// Decides on the alerts of one flush, in which it looks at the local addresses and at each setting only once.
class CXarJovAlertMaker
{
public:
    // `bEnableAlert` holds for the records of addresses that are not, or no longer, in the local list.
    explicit CXarJovAlertMaker(bool bEnableAlert);

    std::optional<SXAR_JOV_ALERT> MakeIfDue(const SXAR_JOV_LOG_ITEM& record);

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

// The monitor may take long to take it.
void jov_SendAlert(const SXAR_JOV_ALERT& alert);
