// Follows the machine's adapters, addresses and location: each change applies the policies again.
#pragma once

// The body of the adapter-change thread. It ends with the exit event.
void jov_NicChangeCallbackThread();

// The host has seen an address change.
void CbIpChange();
