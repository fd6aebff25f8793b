// The security level decides the traffic that neither the trusted zone nor an exception has decided.
#include "rules/jov_xarjovruletable.h"

#include "base/jov_policyinfo.h"
#include "base/jov_result.h"
#include "common/debug_log.h"
#include "network/jov_localaddresses.h"

namespace
{

enum class End
{
    Any,
    Local,
    NotLocal,
    Broadcast, // of the local address's subnet; IPv4 only
};

constexpr uint32_t POLICY_FLAG_0 = 1;
constexpr uint32_t POLICY_FLAG_1 = 2;

struct LevelRule
{
    JovSecurityLevel level;
    JovDirection direction;
    End source;
    End destination;
    JovAction action;
    uint32_t neededFlag = 0;

    // An ICMP message, whose type and code stand in the place of the ports.
    const char* icmpType = nullptr;
    const char* icmpCode = nullptr;
};

// clang-format off
constexpr LevelRule LEVEL_RULES[] = {
    {JOV_LEVEL_HIGH,   JOV_DIRECTION_BOTH, End::Any,      End::Local,     JOV_ACTION_POLICY_FLAG_0, POLICY_FLAG_0},
    {JOV_LEVEL_HIGH,   JOV_DIRECTION_BOTH, End::Any,      End::Local,     JOV_ACTION_POLICY_FLAG_1, POLICY_FLAG_1},
    {JOV_LEVEL_HIGH,   JOV_DIRECTION_BOTH, End::Any,      End::Local,     JOV_ACTION_QUARANTINE},
    {JOV_LEVEL_HIGH,   JOV_DIRECTION_BOTH, End::Local,    End::Any,       JOV_ACTION_POLICY_FLAG_0, POLICY_FLAG_0},
    {JOV_LEVEL_HIGH,   JOV_DIRECTION_BOTH, End::Local,    End::Any,       JOV_ACTION_POLICY_FLAG_1, POLICY_FLAG_1},
    {JOV_LEVEL_HIGH,   JOV_DIRECTION_BOTH, End::Local,    End::Any,       JOV_ACTION_BLOCK},

    // "Time exceeded" and "port unreachable" answer outgoing traffic, which this level allows.
    {JOV_LEVEL_MEDIUM, JOV_DIRECTION_BOTH, End::Any,      End::Local,     JOV_ACTION_ACCEPT, 0, "11", "0"},
    {JOV_LEVEL_MEDIUM, JOV_DIRECTION_BOTH, End::Any,      End::Local,     JOV_ACTION_ACCEPT, 0, "3", "3"},
    {JOV_LEVEL_MEDIUM, JOV_DIRECTION_IN,   End::Any,      End::Local,     JOV_ACTION_POLICY_FLAG_0, POLICY_FLAG_0},
    {JOV_LEVEL_MEDIUM, JOV_DIRECTION_IN,   End::Any,      End::Local,     JOV_ACTION_POLICY_FLAG_1, POLICY_FLAG_1},
    {JOV_LEVEL_MEDIUM, JOV_DIRECTION_IN,   End::Any,      End::Local,     JOV_ACTION_BLOCK},
    {JOV_LEVEL_MEDIUM, JOV_DIRECTION_BOTH, End::Local,    End::NotLocal,  JOV_ACTION_ACCEPT},
    {JOV_LEVEL_MEDIUM, JOV_DIRECTION_BOTH, End::Any,      End::Broadcast, JOV_ACTION_ACCEPT},

    {JOV_LEVEL_LOW,    JOV_DIRECTION_BOTH, End::NotLocal, End::Local,     JOV_ACTION_ACCEPT},
    {JOV_LEVEL_LOW,    JOV_DIRECTION_BOTH, End::Local,    End::NotLocal,  JOV_ACTION_ACCEPT},
    {JOV_LEVEL_LOW,    JOV_DIRECTION_BOTH, End::Any,      End::Broadcast, JOV_ACTION_ACCEPT},
};
// clang-format on

// IPv4, IPv6
constexpr struct
{
    const char* first;
    const char* last;
} MULTICAST_RANGES[] = {{"224.0.0.0", "239.255.255.255"}, {"FF00::", "FF15:0000:0000:0000:0000:0000:0001:13FF"}};

constexpr char LIMITED_BROADCAST[] = "255.255.255.255";

bool Applies(const LevelRule& row, const CXarSockAddrStorage& addrNic, int level, uint32_t flags)
{
    return row.level == level && (flags & row.neededFlag) == row.neededFlag &&
           (row.destination != End::Broadcast || addrNic.IsIPv4());
}

SXAR_JOV_RULE_IP AddressOf(End end, const CXarSockAddrStorage& addrNic, const CXarSockAddrStorage& addrBroadcast)
{
    switch (end)
    {
    case End::Local:
        return OneAddress(addrNic);
    case End::NotLocal:
        return AllAddressesBut(addrNic);
    case End::Broadcast:
        return OneAddress(addrBroadcast);
    default:
        return AnyAddress();
    }
}

SXAR_JOV_RULE MakeLevelRule(const CXarSockAddrStorage& addrNic, JovDirection direction, JovAction action)
{
    SXAR_JOV_RULE rule = MakeAccessRule(L3ProtoOf(addrNic), JOV_L4_ALL, direction, action);
    const bool drops = action == JOV_ACTION_BLOCK || action == JOV_ACTION_QUARANTINE;
    rule.Access.Event = ReportedAs(drops ? JOV_EVENT_LEVEL_DROP : JOV_EVENT_LEVEL_ACCEPT);
    return rule;
}

SXAR_JOV_RULE MakeLevelRule(const LevelRule& row, const CXarSockAddrStorage& addrNic,
                            const CXarSockAddrStorage& addrBroadcast)
{
    SXAR_JOV_RULE rule = MakeLevelRule(addrNic, row.direction, row.action);
    SetAddresses(rule, AddressOf(row.source, addrNic, addrBroadcast),
                 AddressOf(row.destination, addrNic, addrBroadcast));
    if (row.action != JOV_ACTION_ACCEPT)
        rule.Access.Event.wRuleIndex = row.level;
    if (row.icmpType)
    {
        rule.Access.L4Proto = JOV_L4_ICMP;
        rule.Access.SrcPort = PortList(row.icmpType);
        rule.Access.DstPort = PortList(row.icmpCode);
    }
    return rule;
}

JovAction QuarantineOrBlock(CXarJovRixAdapter& adapter)
{
    constexpr char FUNCTION[] = "CXarJovRuleTable::SetSecurityLevel";

    uint32_t state = 0;
    if (adapter.GetNetworkQuarantine(&state) == R_JOV_RIX_CANNOT_GET_QUARANTINE)
    {
        XAR_LOG(LOG_D, "%s - [NetworkQuarantine]use original action:ActDrop", FUNCTION);
        return JOV_ACTION_BLOCK;
    }
    XAR_LOG(LOG_D, "%s - [NetworkQuarantine] accept new action:ActQuarantine", FUNCTION);
    return JOV_ACTION_QUARANTINE;
}

} // namespace

int CXarJovRuleTable::SetSecurityLevel(const CXarSockAddrStorage& addrNic, const CXarSockAddrStorage& addrBroadcast,
                                       int nSecurityLevel, uint32_t dwFlags)
{
    if (!jov_IsValidAddress(addrNic))
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::SetSecurityLevel(...) with invalid address.");
        return R_JOV_FAILED;
    }
    if (!m_instJovRixAdapter)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::SetSecurityLevel(...) CXarJovRixAdapter instance has not been created.");
        return R_JOV_FAILED;
    }
    if (jov_IsStopping())
    {
        XAR_LOG(LOG_WARNING,
                "CXarJovRuleTable::SetSecurityLevel(...) JOV service is attempt to stop, ignore this function.");
        return R_JOV_FAILED;
    }

    m_instJovRixAdapter->RemoveRuleSet(&g_sRuleSetIndex.SecurityLevel);
    for (const LevelRule& row : LEVEL_RULES)
    {
        if (!Applies(row, addrNic, nSecurityLevel, dwFlags))
            continue;
        SXAR_JOV_RULE rule = MakeLevelRule(row, addrNic, addrBroadcast);
        if (row.action == JOV_ACTION_QUARANTINE)
            rule.Access.Action = QuarantineOrBlock(*m_instJovRixAdapter);
        AddSecurityLevelRule(rule);
    }
    AddGroupAddressRules(addrNic, nSecurityLevel);
    return R_JOV_SUCCESS;
}

// Returns the rule's index.
int CXarJovRuleTable::AddSecurityLevelRule(const SXAR_JOV_RULE& rule)
{
    const int index = SECURITY_LEVEL_BASE + ++m_nSecurityLevelRules;
    m_vecSecurityLevel.Append(index, rule);
    return index;
}

// Multicast and the limited broadcast, which no rule for a local address covers on their way in.
void CXarJovRuleTable::AddGroupAddressRules(const CXarSockAddrStorage& addrNic, int nSecurityLevel)
{
    const auto accept = [&](const SXAR_JOV_IP_RANGE& destination) {
        SXAR_JOV_RULE rule = MakeLevelRule(addrNic, JOV_DIRECTION_BOTH, JOV_ACTION_ACCEPT);
        MakeJovRuleIp(&rule.Access.DstIp, &destination);
        const int index = AddSecurityLevelRule(rule);
        XAR_LOG(LOG_DEBUG, "CXarJovRuleTable::SetSecurityLevel wIndex=%d", index);
    };

    XAR_LOG(LOG_DEBUG,
            "CXarJovRuleTable::SetSecurityLevel(addrNic, nSecurityLevel = %d, m_bAlreadySetMultiCast(IPv4,IPv6)=%d,%d)",
            nSecurityLevel, m_bAlreadySetMultiCast[0], m_bAlreadySetMultiCast[1]);
    const size_t family = addrNic.IsIPv6() ? 1 : 0;
    if (nSecurityLevel != JOV_LEVEL_HIGH && !std::exchange(m_bAlreadySetMultiCast[family], true))
    {
        XAR_LOG(LOG_DEBUG, "CXarJovRuleTable::SetSecurityLevel sockAddrStorageNic->ss_family=%d", addrNic.GetFamily());
        accept({.nType = JOV_RANGE_FROM_TO,
                .IP1 = CXarSockAddrStorage(MULTICAST_RANGES[family].first),
                .IP2 = CXarSockAddrStorage(MULTICAST_RANGES[family].last)});
    }

    XAR_LOG(LOG_DEBUG,
            "CXarJovRuleTable::SetSecurityLevel(addrNic, nSecurityLevel = %d, m_bAlreadySetBroadCast(IPv4)=%d)",
            nSecurityLevel, m_bAlreadySetBroadCast);
    if (nSecurityLevel == JOV_LEVEL_LOW && addrNic.IsIPv4() && !std::exchange(m_bAlreadySetBroadCast, true))
        accept({.nType = JOV_RANGE_SINGLE, .IP1 = CXarSockAddrStorage(LIMITED_BROADCAST)});
}
