// The machine's usable addresses, for which rules are built, and what the policies say of each.
#pragma once

#include "network/jov_nicinfo.h"
#include "server/libnetcommutil/sock_addr_storage.h"

#include <atomic>
#include <string>
#include <vector>

inline constexpr int MAX_LOCAL_ADDRESSES = 128;

struct JovLocalAddress
{
    int index = 0; // in the list
    CXarSockAddrStorage address;
    std::wstring description;
    SXAR_JOV_NIC_GATEWAY gateway{};

    uint32_t policyId = 0;
    uint32_t privilege = 0;
    bool firewallEnabled = false;
    bool alertEnabled = false;
};

extern std::atomic<int> g_nNumOfNic;

// Rebuilds the list from the network adapter control: 0, or that control's failure code.
int jov_GetLocalIpList();

// Takes each entry's gateway from the network adapter control again.
void jov_RefreshDefaultGateways();

void jov_ClearLocalAddresses();

// The list may be rebuilt at any time, so its readers work on a copy.
std::vector<JovLocalAddress> jov_CopyLocalAddresses();

// Write fields of a copied entry back, unless the list no longer holds that address.
void jov_StoreSelection(const JovLocalAddress& entry); // policyId and privilege
void jov_StoreSwitches(const JovLocalAddress& entry);  // firewallEnabled and alertEnabled

void jov_SetAlertOfAllAddresses(bool enabled);

bool jov_IsValidAddress(const CXarSockAddrStorage& address);
bool jov_IsLocalAddress(const CXarSockAddrStorage& address);
