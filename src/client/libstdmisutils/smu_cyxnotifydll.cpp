#include "client/libstdmisutils/smu_cyxnotifydll.h"

#include "client/libdigitalsignature/issuer_check.h"
#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/mbwc.h"

bool CYxNotifyDLL::Init(const char* folder)
{
    if (!std::exchange(m_initAttempted, true))
        Load(folder);
    return static_cast<bool>(m_module);
}

void CYxNotifyDLL::Load(const char* folder)
{
    constexpr const char* FUNCTION = "CYxNotifyDLL::Init";

    const std::string location = folder ? folder : GetHostFolder();
    if (location.empty())
    {
        XAR_LOG(LOG_E, "%s - failed to call GetModuleName()", FUNCTION);
        return;
    }

    const std::wstring path = MBWC::MBToWCString(WithTrailingBackslash(location).c_str()) + YXNOTIFY_FILE_NAME;
    // Not through the reporting loader: a refusal of this very library could not be reported.
    UniqueModule module(
        LoadLibraryAfterIssuerCheck({"LoadLibraryWithIssuerCheckW", "LoadLibraryW()"}, MAKER_NAME_W, path));
    if (!module)
    {
        XAR_LOG(LOG_E, "%s - CYxNotifyDLL::CYxNotifyDLL() LoadLibrary(yxnotify.dll) error = %d", FUNCTION,
                GetLastError());
        return;
    }

    EntryPoints entry;
    if (!FindExport(module.Get(), "InitDefaultEventSource", entry.InitDefaultEventSource) ||
        !FindExport(module.Get(), "ReportEventLog", entry.ReportEventLog) ||
        !FindExport(module.Get(), "OpenEventSource", entry.OpenEventSource) ||
        !FindExport(module.Get(), "CloseEventSource", entry.CloseEventSource) ||
        !FindExport(module.Get(), "ReportEventLogEx", entry.ReportEventLogEx))
    {
        XAR_LOG(LOG_E, "%s - CYxNotifyDLL::CYxNotifyDLL() GetProcAddress error = %d", FUNCTION, GetLastError());
        return;
    }

    m_module = std::move(module);
    m_entry = entry;
}

int CYxNotifyDLL::InitDefaultEventSource(const char* source, uint32_t options) const
{
    XAR_LOG(LOG_WARNING, "CYxNotifyDLL::InitDefaultEventSource(%s)", source);
    const int result = m_module ? m_entry.InitDefaultEventSource(source, options) : NOT_LOADED;
    XAR_LOG(LOG_WARNING, "CYxNotifyDLL::InitDefaultEventSource(%s) return %d", source, result);
    return result;
}

int CYxNotifyDLL::OpenEventSource(const char* server, const char* source, uint32_t* handle) const
{
    const char* shownServer = server ? server : "NULL";
    XAR_LOG(LOG_WARNING, "CYxNotifyDLL::OpenEventSource(%s, %s, %X)", shownServer, source, handle);
    const int result = m_module ? m_entry.OpenEventSource(server, source, handle) : NOT_LOADED;
    XAR_LOG(LOG_WARNING, "CYxNotifyDLL::OpenEventSource(%s, %s, %X) return %d", shownServer, source, handle, result);
    return result;
}

int CYxNotifyDLL::CloseEventSource(uint32_t handle) const
{
    XAR_LOG(LOG_WARNING, "CYxNotifyDLL::CloseEventSource(%d)", handle);
    const int result = m_module ? m_entry.CloseEventSource(handle) : NOT_LOADED;
    XAR_LOG(LOG_WARNING, "CYxNotifyDLL::CloseEventSource(%d) return %d", handle, result);
    return result;
}

int CYxNotifyDLL::ReportEventLogEx(uint32_t handle, uint32_t type, uint32_t category, uint32_t eventId,
                                   const char* message) const
{
    XAR_LOG(LOG_WARNING, "CYxNotifyDLL::ReportEventLogEx(%d, %d, %d, %d, %s)", handle, type, LOWORD(category), eventId,
            message);
    const int result = m_module ? m_entry.ReportEventLogEx(handle, type, category, eventId, message, 0) : NOT_LOADED;
    XAR_LOG(LOG_WARNING, "CYxNotifyDLL::ReportEventLogEx(%d, %d, %d, %d, %s) return %d", handle, type, LOWORD(category),
            eventId, message, result);
    return result;
}
