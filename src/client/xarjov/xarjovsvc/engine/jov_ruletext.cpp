/*
 * Turns access rules into log text: a short line before a rule is handed to the engine and a full
 * one after. The Describe overloads render ports and addresses, and WideText copies the wide
 * fields out of the packed record before they are used. Both log functions read the rule through
 * its Access member, whatever its Type says.
 */
#include "engine/jov_ruletext.h"

#include "common/debug_log.h"
#include "common/hex.h"
#include "common/mbwc.h"

namespace
{

std::string Describe(const SXAR_JOV_RULE_PORT& ports)
{
    // Both types keep their text in szMultiPort, which shares its storage with Port, so the type
    // decides which of the two may be read.
    if (ports.Type == JOV_PORT_LIST || ports.Type == JOV_PORT_MACRO)
        return std::string(TextOf(ports.szMultiPort));
    if (ports.Type == JOV_PORT_ANY)
        return {};
    // A single port shows its unused end too: port 443 with wPortTo 0 reads "443-0", and with bNot
    // set "!443-0".
    return FormatText("%s%u-%u", ports.Port.bNot ? "!" : "", ports.Port.wPortFrom, ports.Port.wPortTo);
}

std::string Describe(const SXAR_JOV_IP_ADDR& address)
{
    if (address.L3Proto == JOV_L3_IPV4)
        return FormatText("%08X", address.IPv4);
    return address.L3Proto == JOV_L3_IPV6 ? BytesToHex(address.IPv6) : "";
}

std::string Describe(const SXAR_JOV_RULE_IP& block)
{
    // An all-zero address block reads just "/", because an address of no particular protocol gives
    // an empty text.
    return (block.Ip.bNot ? "!" : "") + Describe(block.Ip.IpFrom) + "/" + Describe(block.Ip.IpTo);
}

} // namespace

void LogRuleToAdd(const SXAR_JOV_RULE& rule)
{
    const SXAR_JOV_RULE_ACCESS& access = rule.Access;
    XAR_LOG(LOG_DEBUG,
            "CXarJovRixAdapter::AddRuleSetToRix() Add Rule: Action=%d,L4Pro=%d,SrcIpType=%d,DstIpType=%d,"
            "SrcPortType=%d,SrcPort=%s,DstPortType=%d,DstPort=%s,APF=%s",
            access.Action, access.L4Proto, access.SrcIp.Type, access.DstIp.Type, access.SrcPort.Type,
            Describe(access.SrcPort), access.DstPort.Type, Describe(access.DstPort),
            MBWC::WCToMBString(WideText(access.wszAppName).c_str()));
}

// One line, since each line costs a connection to the log server and a policy has thousands of rules.
void LogRuleFields(const SXAR_JOV_RULE& rule)
{
    const SXAR_JOV_RULE_ACCESS& access = rule.Access;
    XAR_LOG(LOG_I,
            "Rule wIndex=%u, wszName=%S, bActive=%u, Type=%u, L3Proto=%u, L4Proto=%d, Direction=%u, SrcIp=%u:%s, "
            "DstIp=%u:%s, SrcPort=%u:%s, DstPort=%u:%s, Action=%u, Event=%u:%u:%u:%s, wszAppName=%S, bCalcHash=%u",
            rule.wIndex, WideText(rule.wszName), rule.bActive, rule.Type, access.L3Proto, access.L4Proto,
            access.Direction, access.SrcIp.Type, Describe(access.SrcIp), access.DstIp.Type, Describe(access.DstIp),
            access.SrcPort.Type, Describe(access.SrcPort), access.DstPort.Type, Describe(access.DstPort), access.Action,
            access.Event.bEnable, access.Event.dwType, access.Event.wRuleIndex,
            std::string(TextOf(access.Event.szMessage)), WideText(access.wszAppName), access.bCalcHash);
}
