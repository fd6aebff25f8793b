#include "standins/host/module.h"

#include "common/file_system.h"

host::Module::Module() : m_library(LoadLibraryA((GetHostFolder() + "XarJovSvc.dll").c_str()))
{
    if (!m_library)
        throw std::runtime_error("cannot load XarJovSvc.dll: error " + std::to_string(GetLastError()));
    CALL_EXPORT(*this, dllInitialize);
}

host::Module::~Module()
{
    if (decltype(dllFinalize)* finalize = nullptr; FindExport(m_library.Get(), "dllFinalize", finalize))
        finalize();
}
