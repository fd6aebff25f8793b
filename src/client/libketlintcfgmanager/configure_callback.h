// What is done after a switch was changed.
#pragma once

#include <cstdint>

namespace KetlIntegration
{

class CConfigureCallback
{
public:
    // Tells the client's monitor program to update its tray icon. Returns a ConfigureResult.
    static uint32_t CallbackShowSystemTrayIcon(uint32_t);

    // Loads the IPC library from the host's folder, for the rest of the process's life.
    static bool InitPipeServer();
};

} // namespace KetlIntegration
