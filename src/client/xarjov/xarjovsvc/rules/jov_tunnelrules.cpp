// Tunnel rules: IPv4 traffic that passes the anchor. The setting is a ";"-separated list of
// "protocol,source address,destination address,source ports,destination ports"; an empty field means any.
#include "rules/jov_xarjovruletable.h"

#include "base/jov_result.h"
#include "base/jov_settings.h"
#include "common/cmd_protocol.h"
#include "common/debug_log.h"

#include <charconv>

namespace
{

constexpr DWORD TUNNEL_SETTING_BYTES = 1024;
constexpr size_t MAX_PORT_FIELD_LENGTH = 126;
constexpr uint8_t MAX_PREFIX_LENGTH = 32;

bool ParseAddress(SXAR_JOV_IP_ADDR& address, const std::string& text)
{
    // Some versions of inet_addr read a blank as 0.0.0.0, or stop at a stray character without complaint.
    // Its error value is also one valid address.
    const bool looksNumeric =
        text.find_first_of("0123456789") == 0 && text.find_first_not_of("0123456789abcdefxABCDEFX. ") == text.npos;
    const uint32_t value = inet_addr(text.c_str());
    address.L3Proto = JOV_L3_IPV4;
    address.IPv4 = ntohl(value);
    return looksNumeric && (value != INADDR_NONE || text == "255.255.255.255");
}

bool ParsePrefixLength(SXAR_JOV_IP_ADDR& address, const std::string& text)
{
    uint8_t length = 0;
    const char* const end = text.data() + text.find_last_not_of(' ') + 1;
    const auto [stop, error] = std::from_chars(text.data(), end, length);
    address.L3Proto = JOV_L3_IPV4;
    address.IPv6[0] = length;
    return error == std::errc() && stop == end && length <= MAX_PREFIX_LENGTH;
}

bool ParseIpText(SXAR_JOV_RULE_IP& block, const std::string& text)
{
    const size_t colon = text.find(':');
    const size_t separator = colon != text.npos ? colon : text.find('/');
    if (!ParseAddress(block.Ip.IpFrom, text.substr(0, separator)))
        return false;
    if (separator == text.npos)
    {
        block.Type = JOV_IP_SINGLE;
        return true;
    }

    const std::string second = text.substr(separator + 1);
    if (separator == colon)
        block.Type = JOV_IP_RANGE;
    else
        block.Type = second.find('.') != second.npos ? JOV_IP_NETMASK : JOV_IP_PREFIX;
    return block.Type == JOV_IP_PREFIX ? ParsePrefixLength(block.Ip.IpTo, second) : ParseAddress(block.Ip.IpTo, second);
}

// An empty field leaves its block as it is.
bool ParseIpField(SXAR_JOV_RULE_IP& block, const std::string& text)
{
    if (text.empty())
        return true;
    if (!ParseIpText(block, text))
    {
        XAR_LOG(LOG_ERROR, "[Firewall][Tunnel]Incorrect ip format=[%s]", text);
        return false;
    }
    XAR_LOG(LOG_DEBUG, "[Firewall][Tunnel]Ip=[%s]", text);
    return true;
}

bool ParsePortField(SXAR_JOV_RULE_PORT& block, const std::string& text)
{
    if (text.empty())
        return true;
    if (text.size() > MAX_PORT_FIELD_LENGTH || !ReadsAsPorts(text))
    {
        XAR_LOG(LOG_ERROR, "[Firewall][Tunnel]Incorrect port format=[%s]", text);
        return false;
    }
    block = PortList(text);
    XAR_LOG(LOG_DEBUG, "[Firewall][Tunnel]Port=[%s]", text);
    return true;
}

int ParseProtocolField(SXAR_JOV_RULE& rule, const std::string& text)
{
    const std::optional<JovL4Proto> protocol = ValueOfKeyword(PROTOCOL_KEYWORDS, text);
    if (!protocol)
    {
        XAR_LOG(LOG_ERROR, "[Firewall][Tunnel]Incorrect protocol format=[%s]", text);
        return text.empty() ? R_JOV_TUNNEL_NO_PROTOCOL : R_JOV_TUNNEL_BAD_PROTOCOL;
    }
    rule.Access.L4Proto = *protocol;
    XAR_LOG(LOG_DEBUG, "[Firewall][Tunnel]Protocol=[%s]", text);
    return R_JOV_SUCCESS;
}

int ParseTunnelRule(SXAR_JOV_RULE& rule, const std::string& text)
{
    CCmdProtocol fields(text.c_str());
    fields.SetSeparator(L",");
    std::string protocol, source, destination, sourcePorts, destinationPorts;
    for (std::string* field : {&protocol, &source, &destination, &sourcePorts, &destinationPorts})
        fields.GetNextTokenA(*field);
    XAR_LOG(LOG_DEBUG, "[Firewall][Tunnel]Protocol=[%s], SrcIp=[%s], DstIp=[%s], SrcPort=[%s], DstPort=[%s]", protocol,
            source, destination, sourcePorts, destinationPorts);

    if (const int error = ParseProtocolField(rule, protocol))
        return error;
    const bool readable = ParseIpField(rule.Access.SrcIp, source) && ParseIpField(rule.Access.DstIp, destination) &&
                          ParsePortField(rule.Access.SrcPort, sourcePorts) &&
                          ParsePortField(rule.Access.DstPort, destinationPorts);
    return readable ? R_JOV_SUCCESS : R_JOV_FAILED;
}

} // namespace

int CXarJovRuleTable::OpenTunnel()
{
    std::string setting;
    if (const int error = jov_GetJovRegValue("Tunnel", setting, TUNNEL_SETTING_BYTES))
    {
        XAR_LOG(LOG_WARNING, "CXarJovRuleTable::OpenTunnel() Fail to get tunnel rules or it's empty.");
        return error;
    }

    for (const std::string_view piece : SplitText(setting, ';'))
    {
        const std::string text(piece);
        XAR_LOG(LOG_WARNING, "CXarJovRuleTable::OpenTunnel() Rule=[%s]", text);

        // A refused rule uses up its index too.
        const int index = TUNNEL_BASE + ++m_nTunnelRules;
        SXAR_JOV_RULE rule = MakeAccessRule(JOV_L3_IPV4, JOV_L4_NONE, JOV_DIRECTION_BOTH, JOV_ACTION_ACCEPT);
        rule.Access.Event = ReportedAs(JOV_EVENT_ANCHOR);
        if (ParseTunnelRule(rule, text) != R_JOV_SUCCESS)
            continue;
        XAR_LOG(LOG_WARNING, "CXarJovRuleTable::OpenTunnel() Rule index=%d", index);
        m_vecAnchor.Append(index, rule);
    }
    return R_JOV_SUCCESS;
}
