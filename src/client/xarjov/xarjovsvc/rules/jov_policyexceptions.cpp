// The exceptions of a policy. Their set is consulted before the security level's, so they beat it.
#include "rules/jov_xarjovruletable.h"

#include "base/jov_result.h"
#include "common/debug_log.h"
#include "companions/xarjovcommon.h"

namespace
{

enum ExceptionAction : uint16_t
{
    EXCEPTION_BLOCK_AND_LOG = 1,
    EXCEPTION_ALLOW_SILENTLY = 2,
    EXCEPTION_ALLOW_AND_LOG = 3,
};

enum ExceptionPortType : uint16_t
{
    EXCEPTION_ALL_PORTS = 1,
    EXCEPTION_PORT_RANGE = 2,
};

constexpr int16_t EXCEPTION_ADDRESS_UNSET = 0;
constexpr int16_t EXCEPTION_ALL_PROTOCOLS = 0;

struct ExceptionProtocol
{
    JovL4Proto l4Proto;
    JovL3Proto onlyFor;
    const char* logNames[2];
};

// Indexed by the policy's number for the protocol.
constexpr ExceptionProtocol PROTOCOLS[] = {
    {JOV_L4_ALL, JOV_L3_ANY, {"rule (all of protocol)"}},
    {JOV_L4_TCP_AND_UDP, JOV_L3_ANY, {"TCP rule", "UDP rule"}},
    {JOV_L4_TCP, JOV_L3_ANY, {"TCP rule"}},
    {JOV_L4_UDP, JOV_L3_ANY, {"UDP rule"}},
    {JOV_L4_ICMP, JOV_L3_IPV4, {"ICMP rule"}},
    {JOV_L4_ICMPV6, JOV_L3_IPV6, {"ICMP rule"}},
};

// Each text has room for a terminator that the policy library cannot overwrite.
struct PolicyException
{
    wchar_t name[JOV_EXCEPTION_NAME_SIZE + 1] = {};
    uint16_t action = 0;
    uint32_t directions = 0;
    int16_t protocol = -1;
    uint16_t portType = 0;
    int16_t portCount = 0;
    uint16_t ports[JOV_EXCEPTION_MAX_PORTS] = {};
    int16_t addressType = 0;
    wchar_t address1[JOV_EXCEPTION_ADDRESS_SIZE + 1] = {};
    wchar_t address2[JOV_EXCEPTION_ADDRESS_SIZE + 1] = {};
    uint32_t applicationKind = 0;
    wchar_t application[JOV_EXCEPTION_APPLICATION_SIZE + 1] = {};
    uint16_t prefixLength = 0;

    int Fetch(int position)
    {
        uint32_t unused = 0;
        return JOVFetchAExceptionW(position, &unused, name, &action, &directions, &protocol, &portType, &portCount,
                                   ports, &addressType, address1, address2, &applicationKind, application,
                                   &prefixLength);
    }
};

void SetAction(SXAR_JOV_RULE_ACCESS& access, uint16_t action)
{
    if (action == EXCEPTION_BLOCK_AND_LOG || action == EXCEPTION_ALLOW_AND_LOG)
        access.Event = ReportedAs(JOV_EVENT_EXCEPTION_RULE);
    access.Event.bEnable = action != EXCEPTION_ALLOW_SILENTLY;

    if (action == EXCEPTION_BLOCK_AND_LOG)
        access.Action = JOV_ACTION_BLOCK;
    else if (action == EXCEPTION_ALLOW_SILENTLY || action == EXCEPTION_ALLOW_AND_LOG)
        access.Action = JOV_ACTION_ACCEPT;
}

int MakeRemoteAddress(const PolicyException& exception, const CXarSockAddrStorage& addrNic, SXAR_JOV_RULE_IP& remote)
{
    if (exception.addressType == JOV_RANGE_ANY && exception.action == EXCEPTION_ALLOW_SILENTLY)
    {
        remote = AllAddressesBut(addrNic);
        return R_JOV_SUCCESS;
    }

    const SXAR_JOV_IP_RANGE range{.nType = static_cast<JovRangeType>(exception.addressType),
                                  .IP1 = CXarSockAddrStorage(exception.address1),
                                  .IP2 = CXarSockAddrStorage(exception.address2),
                                  .sPrefix = static_cast<int16_t>(exception.prefixLength)};
    XAR_LOG(
        LOG_DEBUG,
        "CXarJovRuleTable::SetExceptionRule(...) nIpType=%d, xarSockAddrStorageIp1.GetFamily()=%d, sockAddrStorageNic->ss_family=%d",
        range.nType, range.IP1.GetFamily(), addrNic.GetFamily());

    if (exception.addressType == EXCEPTION_ADDRESS_UNSET || exception.addressType == JOV_RANGE_ANY)
    {
        remote = AnyAddress();
        return R_JOV_SUCCESS;
    }
    if (range.IP1.GetFamily() != addrNic.GetFamily())
        return R_JOV_OTHER_ADDRESS_FAMILY;
    if (!IsComplete(range) || MakeJovRuleIp(&remote, &range) != R_JOV_SUCCESS)
    {
        XAR_LOGW(LOG_FATAL, L"CXarJovRuleTable::SetExceptionRule(...) invalid address, skip exception (%s).",
                 exception.name);
        return R_JOV_RIX_IP_TYPE_NOT_SUPPORTED;
    }
    return R_JOV_SUCCESS;
}

SXAR_JOV_RULE_PORT MakeDestinationPorts(const PolicyException& exception)
{
    if (exception.portCount <= 0)
        return AnyPort();
    if (exception.portType == EXCEPTION_ALL_PORTS || exception.protocol == EXCEPTION_ALL_PROTOCOLS)
        return PortList("");
    if (exception.portType == EXCEPTION_PORT_RANGE)
        return PortList(std::to_string(exception.ports[0]) + ":" + std::to_string(exception.ports[1]));

    const std::string all =
        JoinPorts({exception.ports, std::min<size_t>(exception.portCount, JOV_EXCEPTION_MAX_PORTS)});
    const std::string_view fitting = WholePortsWithin(all);
    if (fitting.size() < all.size())
        XAR_LOGW(LOG_FATAL,
                 L"CXarJovRuleTable::SetExceptionRule(...) port list of exception (%s) is too long, dropped: %S",
                 exception.name, all.substr(fitting.size() + 1));
    return PortList(fitting);
}

// Null when the exception gives no rule for this family.
const ExceptionProtocol* FindProtocol(int16_t number, JovL3Proto family)
{
    if (number < 0 || number >= std::ssize(PROTOCOLS))
        return nullptr;
    const ExceptionProtocol& protocol = PROTOCOLS[number];
    return protocol.onlyFor == JOV_L3_ANY || protocol.onlyFor == family ? &protocol : nullptr;
}

void LogAddedRule(int nExceptionID, JovDirection way, const ExceptionProtocol& protocol, int index)
{
    for (const char* name : protocol.logNames)
    {
        if (name)
            XAR_LOG(LOG_DEBUG, "CXarJovRuleTable::SetExceptionRule(nExceptionID=%d) add %s %s, Index = %d, dwRet = %d",
                    nExceptionID, way == JOV_DIRECTION_OUT ? "outgoing" : "incoming", name, index, 0);
    }
}

} // namespace

int CXarJovRuleTable::SetExceptionRule(const CXarSockAddrStorage& addrNic, int nExceptionID, int nBase)
{
    if (!m_instJovRixAdapter)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::SetExceptionRule(...) CXarJovRixAdapter instance has not been created.");
        return R_JOV_FAILED;
    }

    // Each exception owns two indexes, whether or not it uses them.
    const int outgoingIndex = EXCEPTION_BASE + nBase + 2 * nExceptionID;
    const int incomingIndex = outgoingIndex + 1;
    if (incomingIndex > MAX_RULE_INDEX)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::SetExceptionRule(...) exception rules is exceeded.");
        return R_JOV_FAILED;
    }

    PolicyException exception;
    if (const int error = exception.Fetch(nExceptionID))
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleTable::ApplyPolicy(...) fail to get exception, ExceptionID = %d, dwRet = %d",
                nExceptionID, error);
        return R_JOV_SUCCESS;
    }

    SXAR_JOV_RULE rule = MakeAccessRule(L3ProtoOf(addrNic), JOV_L4_NONE, JOV_DIRECTION_BOTH, JOV_ACTION_NONE);
    if (const int error = m_programs.LimitToProgram(rule.Access, exception.application, exception.applicationKind))
        return error;
    SXAR_JOV_RULE_IP remote{};
    if (const int error = MakeRemoteAddress(exception, addrNic, remote))
        return error;
    const ExceptionProtocol* protocol = FindProtocol(exception.protocol, rule.Access.L3Proto);
    if (!protocol)
        return R_JOV_SUCCESS;

    CopyText(rule.wszName, exception.name);
    SetAction(rule.Access, exception.action);
    rule.Access.L4Proto = protocol->l4Proto;
    if (protocol->l4Proto != JOV_L4_ICMP && protocol->l4Proto != JOV_L4_ICMPV6)
        rule.Access.DstPort = MakeDestinationPorts(exception);

    const SXAR_JOV_RULE_IP local = OneAddress(addrNic);
    for (const auto& [way, index] : {std::pair(JOV_DIRECTION_OUT, outgoingIndex), {JOV_DIRECTION_IN, incomingIndex}})
    {
        if (!(exception.directions & way))
            continue;
        rule.Access.Direction = way;
        rule.Access.Event.wRuleIndex = static_cast<uint16_t>(index);
        SetEnds(rule, way, local, remote);
        if (!m_vecProfileExceptions.Append(index, rule))
        {
            XAR_LOG(LOG_FATAL, "CXarJovRuleTable::SetExceptionRule(...) fail to allocate memory, err = %d",
                    ERROR_NOT_ENOUGH_MEMORY);
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        LogAddedRule(nExceptionID, way, *protocol, index);
    }
    return R_JOV_SUCCESS;
}
