// The module's life from dllInitialize to dllFinalize. Call these while no export runs.
#pragma once

// False, with nothing created, on a platform that is not supported. Keeps what exists already.
bool jov_InitializeModule();

// Ends the service's threads and frees all that the module holds. Safe at any time, also twice.
void jov_FinalizeModule();

bool jov_IsModuleInitialized();
