// What the service knows about the adapter behind an address.
#pragma once

#include "common/win32.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t MAC_SIZE = 6;
inline constexpr size_t NIC_NAME_SIZE = 129;

// One record for each address of each adapter.
struct SXAR_JOV_NIC_INFO
{
    sockaddr_storage HostIP;
    uint32_t SubnetMask; // host byte order
    uint8_t HostMac[MAC_SIZE];
    uint32_t IFtype;
    uint32_t DefaultGWIP;
    uint8_t DefaultGWMac[MAC_SIZE];
    wchar_t FriendlyName[NIC_NAME_SIZE];
    wchar_t wszDescription[NIC_NAME_SIZE];
    uint8_t reserved[18];
};
static_assert(sizeof(SXAR_JOV_NIC_INFO) == 688 && offsetof(SXAR_JOV_NIC_INFO, SubnetMask) == 128 &&
              offsetof(SXAR_JOV_NIC_INFO, IFtype) == 140 && offsetof(SXAR_JOV_NIC_INFO, FriendlyName) == 154);

// Handed to the policy library, which can select a profile by it.
struct SXAR_JOV_NIC_GATEWAY
{
    uint32_t IFtype;
    uint32_t DefaultGWIP;
    uint8_t DefaultGWMac[MAC_SIZE];
};
static_assert(sizeof(SXAR_JOV_NIC_GATEWAY) == 16 && offsetof(SXAR_JOV_NIC_GATEWAY, DefaultGWMac) == 8);
