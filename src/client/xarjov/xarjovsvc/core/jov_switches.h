// The switches that the client's user sets in the console.
#pragma once

#include <optional>

// False when the client may not configure its firewall.
bool jov_SetConfig(bool firewall, bool ids, bool alert);

// The engine's result; nothing when the client may not configure, or the firewall is in that state already.
std::optional<int> jov_SwitchFirewall(bool bEnable);

// Needs no privilege, and no application.
void jov_SwitchAlert(bool bEnable);
