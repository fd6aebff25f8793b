// The default-rule file, which adds to the trusted zone of a Brom client. It counts as a whole or not at all.
#include "rules/jov_xarjovruletable.h"

#include "common/debug_log.h"
#include "common/file_system.h"
#include "common/ini_profile_cache.h"
#include "server/libdesencrypt/protected_string.h"

#include <cstdlib>

namespace
{

constexpr char FUNCTION[] = "CXarJovRuleTable::SetDornRuleIntoTrustedZone";

constexpr int MAX_SECTIONS = 20;
constexpr DWORD CACHE_LIFETIME_SECONDS = 6000;
constexpr std::string_view PROTECTION_TAG = "!CRYPT!";

constexpr DWORD DESCRIPTION_BYTES = 200;
constexpr DWORD PROTECTED_NUMBER_BYTES = 260;
constexpr DWORD PORTS_BYTES = 128;
constexpr long UNREADABLE_NUMBER = -1;

template <class Value>
struct Choice
{
    long number;
    Value value;
};

constexpr Choice<JovDirection> DIRECTIONS[] = {{1, JOV_DIRECTION_IN}, {2, JOV_DIRECTION_OUT}, {3, JOV_DIRECTION_BOTH}};
constexpr Choice<JovAction> ACTIONS[] = {{1, JOV_ACTION_DEFAULT_RULE}, {2, JOV_ACTION_ACCEPT}, {3, JOV_ACTION_ACCEPT}};
// As in the policy's exceptions, 1 is TCP and UDP, so 0 is every protocol; the engine knows 0 as no protocol.
constexpr Choice<JovL4Proto> PROTOCOLS[] = {
    {0, JOV_L4_ALL}, {1, JOV_L4_TCP_AND_UDP}, {2, JOV_L4_TCP}, {3, JOV_L4_UDP}, {4, JOV_L4_ICMP}};
constexpr Choice<JovRangeType> ADDRESS_CHOICES[] = {
    {1, JOV_RANGE_ANY}, {2, JOV_RANGE_SINGLE}, {3, JOV_RANGE_FROM_TO}, {4, JOV_RANGE_NETMASK}};
constexpr Choice<JovPortType> PORT_CHOICES[] = {{1, JOV_PORT_ANY}, {2, JOV_PORT_RANGE}, {3, JOV_PORT_LIST}};

// Ends the reading of the file.
struct DefaultRuleError
{
    std::string text;
};

template <class Value, size_t N>
Value Choose(const Choice<Value> (&choices)[N], long number, const char* setting)
{
    const auto* choice = std::ranges::find(choices, number, &Choice<Value>::number);
    if (choice == std::end(choices))
        throw DefaultRuleError{FormatText("Wrong ini setting: %s.", setting)};
    return choice->value;
}

struct DefaultRule
{
    JovDirection directions;
    JovAction action;
    JovL4Proto protocol;
    SXAR_JOV_IP_RANGE remote;
    SXAR_JOV_RULE_PORT ports;
};

class CRuleSection
{
public:
    CRuleSection(CIniProfileCache& ini, int number) : m_ini(ini), m_name("Exception_" + std::to_string(number)) {}

    // Nothing for a section that is to be skipped.
    std::optional<DefaultRule> Read()
    {
        if (Text("Description", DESCRIPTION_BYTES).empty())
            return Skip("section with no description");

        DefaultRule rule{};
        if (!ReadChoice("Direction", "direction", DIRECTIONS, rule.directions) ||
            !ReadChoice("Action", "action", ACTIONS, rule.action) ||
            !ReadChoice("Protocol", "protocol", PROTOCOLS, rule.protocol))
            return std::nullopt;

        rule.remote.IP1.SetAddress(Text("IPAddress1", ADDRESS_TEXT_SIZE).c_str());
        rule.remote.IP2.SetAddress(Text("IPAddress2", ADDRESS_TEXT_SIZE).c_str());
        rule.remote.nType = Choose(ADDRESS_CHOICES, Number("IPAddressChoice"), "IPAddressChoice");

        const std::optional<std::string> ports = ProtectedText("Ports", "port", PORTS_BYTES);
        if (!ports)
            return std::nullopt;
        rule.ports = PortList(*ports);
        rule.ports.Type = Choose(PORT_CHOICES, Number("PortChoice"), "PortChoice");

        if (!IsComplete(rule.remote))
            return Skip("section with invalid address setting");
        if (rule.ports.Type != JOV_PORT_ANY && (IsUnreadable(*ports) || !NamesAPort(*ports)))
            return Skip("section with invalid port setting");
        return rule;
    }

private:
    std::nullopt_t Skip(const std::string& reason) const
    {
        XAR_LOG(LOG_DEBUG, "%s - %s [%s]", FUNCTION, reason, m_name);
        return std::nullopt;
    }

    int Number(const char* key) { return m_ini.GetIntA(m_name.c_str(), key, 0, 0); }

    std::string Text(const char* key, DWORD bytes)
    {
        std::string text(bytes, '\0');
        text.resize(m_ini.GetStringA(text.data(), m_name.c_str(), key, "", bytes, 0));
        return text;
    }

    static bool IsUnreadable(const std::string& text) { return text.starts_with(PROTECTION_TAG); }

    // A text that cannot be decrypted keeps its tag. So does one that is too long, which might end inside a number.
    std::optional<std::string> ProtectedText(const char* key, const char* setting, DWORD bytes)
    {
        std::string text = Text(key, bytes + 1);
        if (text.empty())
            return Skip(FormatText("section with no %s setting", setting));
        if (!text.starts_with(PROTECTION_TAG))
            return Skip(FormatText("section with invalid %s setting", setting));
        if (text.size() < bytes)
            DecryptString(text);
        return text;
    }

    template <class Value, size_t N>
    bool ReadChoice(const char* key, const char* setting, const Choice<Value> (&choices)[N], Value& value)
    {
        const std::optional<std::string> text = ProtectedText(key, setting, PROTECTED_NUMBER_BYTES);
        if (text)
            value =
                Choose(choices, IsUnreadable(*text) ? UNREADABLE_NUMBER : strtol(text->c_str(), nullptr, 10), setting);
        return text.has_value();
    }

    CIniProfileCache& m_ini;
    std::string m_name;
};

std::string DefaultRuleFilePath()
{
    const std::string program = GetHostProgramPath();
    if (program.empty())
        throw DefaultRuleError{"Occur error in GetModuleFileName()"};
    const size_t backslash = program.find_last_of('\\');
    if (backslash == program.npos)
        throw DefaultRuleError{"Occur error in strAppPath.find_last_of()"};
    return program.substr(0, backslash + 1) + JOV_FOLDER_NAME + "\\JovDefaultRules.ini";
}

// Nothing, with a log line, when the file does not count.
std::optional<std::vector<DefaultRule>> ReadDefaultRules()
{
    try
    {
        CIniProfileCache ini;
        if (!ini.InitA(DefaultRuleFilePath().c_str(), CACHE_LIFETIME_SECONDS))
            throw DefaultRuleError{"Firewall exception file for Dorn doesn't exist."};

        std::vector<DefaultRule> rules;
        for (int number = 1; number <= MAX_SECTIONS; ++number)
        {
            if (const std::optional<DefaultRule> rule = CRuleSection(ini, number).Read())
                rules.push_back(*rule);
        }
        return rules;
    }
    catch (const DefaultRuleError& error)
    {
        XAR_LOG(LOG_FATAL, "%s - %s", FUNCTION, error.text);
    }
    catch (const std::exception&)
    {
        XAR_LOG(LOG_FATAL, "%s - Unknown error occur.", FUNCTION);
    }
    return std::nullopt;
}

} // namespace

std::string CXarJovRuleTable::DefaultRuleFile()
{
    try
    {
        return DefaultRuleFilePath();
    }
    catch (const DefaultRuleError&)
    {
        return {};
    }
}

bool CXarJovRuleTable::SetDornRuleIntoTrustedZone(const CXarSockAddrStorage& addrNic, const SXAR_JOV_RULE& baseRule)
{
    const std::optional<std::vector<DefaultRule>> entries = ReadDefaultRules();
    if (!entries)
        return false;

    SXAR_JOV_RULE rule = baseRule;
    rule.Access.L3Proto = L3ProtoOf(addrNic);
    rule.Access.SrcPort = AnyPort();
    for (const DefaultRule& entry : *entries)
    {
        SXAR_JOV_RULE_IP remote{};
        if (entry.remote.nType == JOV_RANGE_ANY)
            remote = AllAddressesBut(addrNic);
        else
            MakeJovRuleIp(&remote, &entry.remote);

        rule.Access.L4Proto = entry.protocol;
        rule.Access.Action = entry.action;
        rule.Access.DstPort = entry.ports;
        for (const JovDirection way : {JOV_DIRECTION_IN, JOV_DIRECTION_OUT})
        {
            if (!(entry.directions & way))
                continue;
            rule.Access.Direction = way;
            SetEnds(rule, way, OneAddress(addrNic), remote);
            AddTrustedRule(rule);
        }
    }
    return true;
}
