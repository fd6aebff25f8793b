// What the firewall engine knows about the machine's adapters. The engine adapter defines it.
#pragma once

#include "companions/yxjovapi.h"

// Without a buffer, only the count. 0 for success.
int jov_GetEngineAdapterInfo(YxJovAdapterInfo* adapters, uint32_t* count);
