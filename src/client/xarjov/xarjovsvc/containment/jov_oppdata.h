// The outbreak order, YxOpp.ini: the ports that the server closes on every client.
#pragma once

#include "engine/jov_rulerecords.h"

#include <string>
#include <vector>

enum JovOppProtocol : uint8_t
{
    JOV_OPP_TCP = 1,
    JOV_OPP_UDP = 2,
    JOV_OPP_ICMP = 4,
    JOV_OPP_ALL_PROTOCOLS = JOV_OPP_TCP | JOV_OPP_UDP | JOV_OPP_ICMP,
};

// No entry is started once an order has this many rules, so more entries than this are never read.
inline constexpr int MAX_OPP_RULES = 3000;

struct SXAR_JOV_OPP_PORTLIST
{
    JovDirection direction;
    uint8_t protocols;              // JovOppProtocol bits
    std::vector<std::string> ports; // the port text, in pieces that each fit a rule
};

struct SXAR_JOV_OPP_PORTBLOCK
{
    bool bEnable = false;
    bool bBlockAll = false;
    bool bBlockTrustPort = false;                        // the port on which this client listens to its server
    JovDirection blockAllDirection = JOV_DIRECTION_NONE; // narrows nothing: blocking all covers both ways
    int nNumOfPortList = 0;
    std::vector<SXAR_JOV_OPP_PORTLIST> portLists;
};

// R_JOV_FAILED when there is no order to read. An order that is switched off is a success.
int MakeOppData(SXAR_JOV_OPP_PORTBLOCK& order);

// There is an order, and it blocks ports.
bool jov_IsEnableOppPortBlock();

// Where the order is read from.
std::string jov_OppFilePath();
