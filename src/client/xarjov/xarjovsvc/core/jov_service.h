// Starting and stopping the firewall. The module must be initialised.
#pragma once

// Both answer with the result of the engine service's own start or stop.
int jov_StartService();
int jov_StopService();

// Has the adapter-change thread end after the change that it is handling, and waits a while for that.
void jov_DismissNicChangeThread();

// Signals the exit event and waits for the service's threads. The engine keeps running.
void jov_EndServiceThreads();

// Closes the service's events and the apply mutex.
void jov_CleanUp();
