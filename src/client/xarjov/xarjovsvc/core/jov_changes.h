// Follows the machine's adapters, addresses and location: each change applies the policies again.
#pragma once

#include <atomic>

// The body of the adapter-change thread. It ends with the exit event, or when it is woken and finds itself dismissed.
void jov_NicChangeCallbackThread(const std::atomic<bool>& dismissed);

// The host has seen an address change.
void CbIpChange();

// For the engine's threads, which must not wait: the adapter-change thread applies the policies again.
void jov_HandOverApplication();

// Drops what the thread was handed and has not done. For a stop, once the thread has ended.
void jov_ForgetHandedOverWork();
