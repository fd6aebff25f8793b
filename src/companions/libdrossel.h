// libDrossel.dll: the client's network isolation library, bound at run time. Results are 0 for success.
#pragma once

#include <cstdint>

using DrosselContext = struct DrosselContextData*;

enum DrosselDirection : int
{
    DROSSEL_INBOUND = 0,
    DROSSEL_OUTBOUND = 1,
};

// Every entry point as X(name, (parameters)). All return int. An exception without ports opens all ports;
// its mask is a netmask for IPv4 and a prefix length for IPv6.
// clang-format off
#define DROSSEL_ENTRY_POINTS(X) \
    X(Init, (DrosselContext* context, const wchar_t* dumpFile, const wchar_t* moduleName, uint32_t reserved)) \
    X(AddOneExcToExcList, (DrosselContext, const char* address, const char* mask, int portCount, \
                           const uint16_t* ports, int protocol, DrosselDirection direction)) \
    X(Block, (DrosselContext, int* createdPermitFilters, int* createdBlockFilters)) \
    X(Unblock, (DrosselContext)) \
    X(HaveYXFiltersInBFE, (DrosselContext, int* count)) \
    X(Deinit, (DrosselContext* context)) \
    X(ClearExcList, (DrosselContext)) \
    X(QueryIsolationState, (DrosselContext, int* state)) \
    X(EnumFilter, (DrosselContext))
// clang-format on
