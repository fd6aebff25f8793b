// Tells the client's installer whether the firewall belongs on this machine.
#pragma once

// Initialises and finalises the module itself, unless the host has initialised it.
bool jov_ShouldInstall();
