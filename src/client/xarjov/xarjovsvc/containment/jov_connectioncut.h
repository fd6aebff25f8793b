// Drops the open connections by giving up the machine's addresses and asking for them again.
#pragma once

// The server wants that done after an outbreak order or an isolation.
bool ReadConnectionTerminationFlag();

// Does not wait for the commands. True when both were started.
bool CutConnection();
