// The exceptions that the server has registered for a network quarantine: what stays reachable.
#pragma once

#include "engine/jov_rulerecords.h"

#include <string>
#include <vector>

struct QuarantineException
{
    JovDirection direction; // JOV_DIRECTION_NONE for an unknown word
    std::string ip;         // as written; it need not be an address
    JovPortType portType;   // JOV_PORT_ANY or JOV_PORT_LIST
    std::string ports;      // as written, such as "80, 443" or "1000:2000"; a list has at least one digit
    JovL4Proto protocol;    // TCP, UDP, ICMP or JOV_L4_ALL
};

struct QuarantineList
{
    bool retrieved = false; // quarantine is ordered and its list could be read, whatever that holds
    bool outOfMemory = false;
    std::vector<QuarantineException> entries; // the valid ones, in order
};

// Who reads the list. That only decides the wording of the log.
enum class QuarantineListReader
{
    RuleTable,
    Isolation,
};

// Reads the registry afresh. A list that is not well-formed has no entries.
QuarantineList ReadQuarantineList(QuarantineListReader reader);
