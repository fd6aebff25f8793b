#include "client/libketlintcfgmanager/configure_callback.h"

#include "client/libketlintcfgmanager/configure_result.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/ipc.h"

namespace KetlIntegration
{
namespace
{

constexpr char CHANNEL_NAME[] = "UPDATE_SHOW_SYSTEM_TRAY_ICON";

CCriticalSectionLocker g_libraryLock;
std::optional<IpcLibrary> g_library; // never changes once it is set

CCriticalSectionLocker g_channelLock;
XIPC_HANDLE g_keptChannel; // never closed

std::optional<IpcLibrary> LoadIpcLibrary()
{
    const std::string folder = GetHostFolder();
    UniqueModule module(folder.empty() ? nullptr : LoadLibraryA((folder + "XarPIPC.dll").c_str()));

    IpcLibrary library;
    const auto find = [&](const char* name, auto& slot) { return FindExport(module.Get(), name, slot); };
    if (!module || !find("XIPC_Init", library.Init) || !find("XIPC_CreateCommand", library.CreateCommand) ||
        !find("XIPC_CmdDataCopy", library.CmdDataCopy) || !find("XIPC_SendData", library.SendData) ||
        !find("XIPC_DeInit", library.DeInit) || !find("XIPC_FreeCommand", library.FreeCommand))
        return std::nullopt;

    module.Release();
    return library;
}

bool OpenKeptChannel()
{
    const CAutoCriticalSectionLocker lock(g_channelLock);
    if (!g_keptChannel)
        g_keptChannel = g_library->Init(0, 0, CHANNEL_NAME);
    return g_keptChannel != nullptr;
}

} // namespace

uint32_t CConfigureCallback::CallbackShowSystemTrayIcon(uint32_t)
{
    constexpr char FUNCTION[] = "KetlIntegration::CConfigureCallback::CallbackShowSystemTrayIcon";
    XAR_TRACE_SCOPE(LOG_D, FUNCTION);

    if (!InitPipeServer())
        return CONFIGURE_NOT_READY;
    if (!OpenKeptChannel())
    {
        XAR_LOG(LOG_E, "%s - Init IPC failed.", FUNCTION);
        return CONFIGURE_NOT_READY;
    }
    SendIpcCommandOnce(CHANNEL_NAME, IPC_CMD_SHOW_SYSTEM_TRAY_ICON, {}, *g_library);
    return CONFIGURE_OK;
}

bool CConfigureCallback::InitPipeServer()
{
    constexpr char FUNCTION[] = "KetlIntegration::CConfigureCallback::InitPipeServer";
    XAR_TRACE_SCOPE(LOG_D, FUNCTION);

    const CAutoCriticalSectionLocker lock(g_libraryLock);
    if (!g_library)
        g_library = LoadIpcLibrary();
    if (!g_library)
    {
        XAR_LOG(LOG_E, "%s - LoadLibrary failed on XarPIPC.dll or XarPIPC_64x.dll, function pointers are NULL.",
                FUNCTION);
    }
    return g_library.has_value();
}

} // namespace KetlIntegration
