// The server's emergency orders: outbreak prevention, network quarantine and connection cutting.
// An object lives for one order.
#pragma once

#include "engine/jov_xarjovrixadapter.h"

struct JovConnectionTermination
{
    bool bCutConnection = false;
    bool bEnableMessage = false;
    DWORD dwStopQuarantineAfterNSec = 0;
};

class CXarJovOpp : CNonCopyable
{
public:
    CXarJovOpp();

    // Applies YxOpp.ini. `bBlockTrustZone` tells that the next rule table must leave the trusted zone out.
    int EnableOpp(bool bResetRules, bool& bBlockTrustZone);

    // 1 isolates the machine; any other value lifts the isolation.
    int EnableNetworkQuarantine(uint32_t bEnable);

    // False, with `setting` untouched, when it cannot be read.
    static bool GetConnectionTerminationSetting(JovConnectionTermination& setting);
    int TerminateConnection(bool nEnable);
    static void StopQuarantineLater(DWORD seconds);

    // Waits for the thread of StopQuarantineLater. The exit event must be signalled, where it exists.
    static void JoinStopQuarantineThread();
};

// YxOpp.ini orders ports to be blocked.
bool jov_IsEnableOppPortBlock();
