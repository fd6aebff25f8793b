// XarJovSvc.dll as a host knows it: a file name and a header.
#pragma once

#include "common/unique_resource.h"
#include "jov_xarjovsvc.h"

#include <stdexcept>
#include <string>

// Calls an export, which must answer JOV_OK.
#define CALL_EXPORT(module, name, ...) (module).Call<decltype(name)>(#name __VA_OPT__(, ) __VA_ARGS__)

namespace host
{

// Loaded and initialised for as long as it lives.
class Module
{
public:
    Module();
    ~Module();

    template <class Function, class... Arguments>
    void Call(const std::string& name, Arguments... arguments) const
    {
        Function* function = nullptr;
        if (!FindExport(m_library.Get(), name.c_str(), function))
            throw std::runtime_error("the module does not export " + name);
        if (const int result = function(arguments...); result != JOV_OK)
            throw std::runtime_error(name + " answered " + std::to_string(result) + "; --log tells more");
    }

private:
    UniqueModule m_library;
};

} // namespace host
