// For the places where foreign code calls us: exports, engine callbacks and thread procedures.
#pragma once

#include "common/debug_log.h"

#include <exception>

// Runs `body`. An exception does not cross: it is logged, and `failure` is returned.
template <class Result, class Body>
Result GuardBoundary(const char* name, Result failure, Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::exception& exception)
    {
        XAR_LOG(LOG_FATAL, "%s - unhandled exception: %s", name, exception.what());
    }
    catch (...)
    {
        XAR_LOG(LOG_FATAL, "%s - unhandled exception", name);
    }
    return failure;
}

// Whether a range that came from outside the module may be used. Each test is a system call.
bool IsReadableMemory(const void* address, size_t size);
bool IsWritableMemory(const void* address, size_t size);
