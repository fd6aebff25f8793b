#include "rules/jov_quarantinelist.h"

#include "base/jov_settings.h"
#include "common/client_keys.h"
#include "common/debug_log.h"
#include "common/registry.h"
#include "common/text.h"
#include "rules/jov_rulebuilding.h"
#include "rules/jov_shallowxml.h"
#include "server/libdesencrypt/protected_string.h"

#include <optional>

namespace
{

constexpr DWORD QUARANTINE_ORDERED = 1;
constexpr size_t USUAL_LIST_BYTES = 260;
constexpr size_t MAX_WORD_LENGTH = 31;
constexpr size_t MAX_IP_LENGTH = 64;
constexpr size_t MAX_PORTS_LENGTH = 127;

constexpr Keyword<JovDirection> DIRECTIONS[] = {
    {"INBOUND", JOV_DIRECTION_IN}, {"OUTBOUND", JOV_DIRECTION_OUT}, {"ANY", JOV_DIRECTION_BOTH}};
constexpr Keyword<JovPortType> PORT_TYPES[] = {
    {"ANY", JOV_PORT_ANY}, {"SINGLE", JOV_PORT_LIST}, {"LIST", JOV_PORT_LIST}, {"RANGE", JOV_PORT_LIST}};

struct ReaderTexts
{
    const char* name;
    CheckedFormat<char, const char*, std::string> data;
    CheckedFormat<char, const char*> noMemory;
    CheckedFormat<char, const char*, std::string, std::string, std::string, JovPortType, std::string, std::string,
                  JovL4Proto>
        entry;
};

constexpr ReaderTexts RULE_TABLE_TEXTS{
    "CXarJovRuleTable::InitRuleTable",
    "%s - Data = %s",
    "%s - Fail to alloc memory.",
    "%s - DIRECTION = %s, IP = %s, PORTTYPE = %s(%d), PORT = %s, PROTOCOL = %s(%d)",
};
constexpr ReaderTexts ISOLATION_TEXTS{
    "CXarJovOpp::EnableNetworkQuarantine",
    "%s - [pszData][%s]",
    "%s - [Fail to alloc memory]",
    "%s - DIRECTION = [%s], IP = [%s], PORTTYPE = [%s(%d)], PORT = [%s], PROTOCOL = [%s(%d)]",
};

std::optional<std::string> ReadPublishedList(const RegistryKey& key, const ReaderTexts& texts)
{
    std::string text;
    if (const LSTATUS error = key.ReadString("cnqPublish", text))
    {
        XAR_LOG(LOG_I, "%s - Query regkey failed(%d).", texts.name, error);
        return std::nullopt;
    }
    if (const size_t bytes = text.size() + 1; bytes > USUAL_LIST_BYTES)
        XAR_LOG(LOG_I, "%s - Not enough space, require %d bytes.", texts.name, bytes);

    DecryptTaggedString(text);
    XAR_LOG(LOG_I, texts.data, texts.name, text);
    return text;
}

std::optional<std::string> ReadListText(const ReaderTexts& texts)
{
    RegistryKey key;
    if (const LSTATUS error = key.Open(HKEY_LOCAL_MACHINE, REG_MISC_KEY))
    {
        XAR_LOG(LOG_I, "%s - Open regkey failed(%d).", texts.name, error);
        return std::nullopt;
    }

    DWORD issue = 0;
    if (key.ReadDword(MISC_VALUE_QUARANTINE_ORDERED, issue) != ERROR_SUCCESS)
        XAR_LOG(LOG_W, "%s - Fail to query CNQ key", texts.name);
    std::optional<std::string> text = issue == QUARANTINE_ORDERED ? ReadPublishedList(key, texts) : std::nullopt;
    XAR_LOG(LOG_I, "%s - CNQ key = %d, data retrieved = %d", texts.name, issue, text.has_value());
    return text;
}

// Nothing when the rule has no such element.
std::optional<std::string> TextOfChild(const TiXmlElement& rule, const char* name)
{
    const TiXmlElement* child = rule.FirstChildElement(name);
    if (!child)
        return std::nullopt;
    return child->GetText() ? child->GetText() : "";
}

// No keyword comes near the limit, so a word that had to be cut is an unknown one.
std::optional<std::string> WordOfChild(const TiXmlElement& rule, const char* name)
{
    const std::optional<std::string> text = TextOfChild(rule, name);
    return text ? std::optional(ToUpper(text->substr(0, MAX_WORD_LENGTH))) : std::nullopt;
}

std::optional<QuarantineException> ReadEntry(const TiXmlElement& rule, const ReaderTexts& texts)
{
    const auto refuse = [&](const char* reason) {
        XAR_LOG(LOG_W, "%s - %s", texts.name, reason);
        return std::nullopt;
    };

    const std::optional<std::string> direction = WordOfChild(rule, "DIRECTION");
    if (!direction)
        return refuse("Invalid rule direction data.");

    const std::optional<std::string> ip = TextOfChild(rule, "IP");
    if (!ip || ip->size() > MAX_IP_LENGTH)
        return refuse("Invalid IP data.");

    const std::optional<std::string> portTypeWord = WordOfChild(rule, "PORTTYPE");
    if (!portTypeWord)
        return refuse("Invalid port type data.");
    const std::optional<JovPortType> portType = ValueOfKeyword(PORT_TYPES, *portTypeWord);
    if (!portType)
        return refuse("Invalid port type.");

    const std::optional<std::string> allPorts = TextOfChild(rule, "PORTS");
    const std::string ports(allPorts ? WholePortsWithin(*allPorts, MAX_PORTS_LENGTH) : "");
    if (!allPorts || (portType == JOV_PORT_LIST && !NamesAPort(ports)))
        return refuse("Invalid port data.");

    const std::optional<std::string> protocolWord = WordOfChild(rule, "PROTOCOL");
    if (!protocolWord)
        return refuse("Invalid protocol data.");
    const std::optional<JovL4Proto> protocol = ValueOfKeyword(PROTOCOL_KEYWORDS, *protocolWord);
    if (!protocol)
        return refuse("Invalid protocol type.");

    XAR_LOG(LOG_I, texts.entry, texts.name, *direction, *ip, *portTypeWord, *portType, ports, *protocolWord, *protocol);
    return QuarantineException{ValueOfKeyword(DIRECTIONS, *direction).value_or(JOV_DIRECTION_NONE), *ip, *portType,
                               ports, *protocol};
}

std::vector<QuarantineException> ReadEntries(std::string text, const ReaderTexts& texts)
{
    const CShallowXmlDocument document(std::move(text));
    if (document.Error())
    {
        XAR_LOG(LOG_W, "%s - The exception list is not well-formed: %s", texts.name, document.ErrorDesc());
        return {};
    }

    // Whatever follows the first RULE is a rule, whatever its name.
    std::vector<QuarantineException> entries;
    for (const TiXmlElement* rule = document.FirstChildElement("RULE"); rule; rule = rule->NextSiblingElement())
    {
        if (std::optional<QuarantineException> entry = ReadEntry(*rule, texts))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace

QuarantineList ReadQuarantineList(QuarantineListReader reader)
{
    const ReaderTexts& texts = reader == QuarantineListReader::RuleTable ? RULE_TABLE_TEXTS : ISOLATION_TEXTS;
    try
    {
        std::optional<std::string> text = ReadListText(texts);
        if (!text)
            return {};
        return {.retrieved = true, .entries = ReadEntries(std::move(*text), texts)};
    }
    catch (const std::bad_alloc&)
    {
        XAR_LOG(LOG_W, texts.noMemory, texts.name);
        return {.outOfMemory = true};
    }
}
