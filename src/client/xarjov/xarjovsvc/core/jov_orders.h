// The server's emergency orders, as the service carries them out, records and announces them.
#pragma once

// The result of switching the isolation. Needs no apply mutex: an isolation must not wait for one. So the caller
// completes the application that a new policy may have cut short meanwhile (jov_CompleteCutShortApplication).
int jov_ApplyNetworkQuarantine(bool bNew);

// Isolates the machine anew, with the current exceptions, while an order for that stands. False when none does.
bool jov_RenewIssuedQuarantine();

// The result of applying YxOpp.ini. The caller holds the apply mutex.
int jov_ApplyOpp();

// Cuts the connections that are open, if the policy asks for that.
int jov_TerminateConnection(bool bShowAlert);
