// The white list of Wi-Fi networks and the blocking of wired ones, both enforced through netsh.
#pragma once

#include "common/win32.h"

inline constexpr char WHITE_SSID_SUBKEY[] = "Misc.\\WhiteSSID";

// Takes away the filters of the last call, then sets those asked for. A setting is on when it is 1.
void BlockSSIDandWired(DWORD whiteList, DWORD blockWired);
