// The client's event-log library, loaded for the life of one object. An object belongs to one thread.
#pragma once

#include "common/unique_resource.h"
#include "companions/yxnotify.h"

inline constexpr wchar_t YXNOTIFY_FILE_NAME[] = L"yxnotify.dll";

class CYxNotifyDLL
{
public:
    // What the operations below answer unless Init has succeeded.
    static constexpr int NOT_LOADED = -2;

    // Loads the library from `folder`, or with null from the client folder. Later calls repeat the first answer.
    bool Init(const char* folder);

    int InitDefaultEventSource(const char* source, uint32_t options) const;
    int OpenEventSource(const char* server, const char* source, uint32_t* handle) const;
    int CloseEventSource(uint32_t handle) const;
    int ReportEventLogEx(uint32_t handle, uint32_t type, uint32_t category, uint32_t eventId,
                         const char* message) const;

private:
    struct EntryPoints
    {
        decltype(&::InitDefaultEventSource) InitDefaultEventSource = nullptr;
        void (*ReportEventLog)() = nullptr;
        decltype(&::OpenEventSource) OpenEventSource = nullptr;
        decltype(&::CloseEventSource) CloseEventSource = nullptr;
        decltype(&::ReportEventLogEx) ReportEventLogEx = nullptr;
    };

    void Load(const char* folder);

    UniqueModule m_module;
    EntryPoints m_entry;
    bool m_initAttempted = false;
};
