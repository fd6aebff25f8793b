#include "rules/jov_rulebuilding.h"

#include "base/jov_result.h"
#include "common/debug_log.h"
#include "common/ipc.h"

#include <charconv>
#include <cstring>
#include <utility>

namespace
{

constexpr size_t RULES_PER_HAND_OVER = 64;
constexpr int16_t MAX_IPV6_PREFIX_LENGTH = 128;

// Decimal digits only: no sign, no base prefix.
std::optional<uint16_t> PortNumberOf(std::string_view text)
{
    uint16_t number = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && stop == end && !text.empty() ? std::optional(number) : std::nullopt;
}

// In steps, which is much faster than byte by byte.
std::vector<std::byte> WithoutTrailingZeros(std::span<const std::byte> bytes)
{
    static constexpr std::byte ZEROS[64] = {};
    while (bytes.size() > sizeof ZEROS && memcmp(bytes.last(sizeof ZEROS).data(), ZEROS, sizeof ZEROS) == 0)
        bytes = bytes.first(bytes.size() - sizeof ZEROS);
    return {bytes.begin(), bytes.end()};
}

} // namespace

bool CXarJovRuleList::Append(int index, const SXAR_JOV_RULE& rule)
{
    if (index > MAX_RULE_INDEX)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleList::Append(...) rule index %d is out of range, the rule is dropped.", index);
        return false;
    }

    try
    {
        m_rules.push_back({static_cast<uint16_t>(index), WithoutTrailingZeros(BytesOf(rule))});
        return true;
    }
    catch (const std::bad_alloc&)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleList::Append(...) no memory for rule %d, the rule is dropped.", index);
        return false;
    }
}

std::vector<uint16_t> CXarJovRuleList::Indexes() const
{
    std::vector<uint16_t> indexes;
    for (const TrimmedRule& rule : m_rules)
        indexes.push_back(rule.index);
    std::ranges::sort(indexes);
    return indexes;
}

bool CXarJovRuleList::HandOver(CXarJovRixAdapter& adapter, uint16_t& setIndex)
{
    SXAR_JOV_RULESET sRuleSet{.wIndex = setIndex};
    bool hadRules = false;
    std::vector<TrimmedRule> waiting = std::exchange(m_rules, {});
    std::vector<SXAR_JOV_RULE> batch;
    for (auto next = waiting.begin(); next != waiting.end();)
    {
        batch.assign(std::min<size_t>(waiting.end() - next, RULES_PER_HAND_OVER), {});
        for (SXAR_JOV_RULE& rule : batch)
        {
            const TrimmedRule trimmed = std::move(*next++);
            memcpy(&rule, trimmed.bytes.data(), trimmed.bytes.size());
            rule.wIndex = trimmed.index;
        }
        hadRules |= adapter.AddRuleSetToRix(&sRuleSet, &batch) != R_JOV_RIX_NO_RULES;

        // The next batch might get its set, and its allowances would then lack the blocks that stood before them.
        if (sRuleSet.wIndex == 0)
            break;
    }
    setIndex = sRuleSet.wIndex;
    return hadRules;
}

bool IsComplete(const SXAR_JOV_IP_RANGE& range)
{
    switch (range.nType)
    {
    case JOV_RANGE_FROM_TO:
    case JOV_RANGE_FROM_TO_IPV6:
    case JOV_RANGE_NETMASK:
        return range.IP1.GetFamily() != AF_UNSPEC && range.IP2.GetFamily() == range.IP1.GetFamily();
    case JOV_RANGE_PREFIX_IPV6:
        return range.IP1.IsIPv6() && range.sPrefix >= 0 && range.sPrefix <= MAX_IPV6_PREFIX_LENGTH;
    default:
        return true;
    }
}

bool NamesAPort(std::string_view ports)
{
    return ports.find_first_of("0123456789") != ports.npos;
}

bool ReadsAsPorts(std::string_view ports)
{
    // The engine reads the text without its blanks.
    std::string text(ports);
    std::erase(text, ' ');
    const auto readsAsPorts = [](std::string_view item) {
        const size_t separator = item.find_first_of(":-");
        const std::optional<uint16_t> first = PortNumberOf(item.substr(0, separator));
        const std::optional<uint16_t> last = separator == item.npos ? first : PortNumberOf(item.substr(separator + 1));
        return first && last && *first <= *last;
    };
    const std::vector<std::string_view> items = SplitText(text, ',');
    return !items.empty() && std::ranges::all_of(items, readsAsPorts);
}

std::string JoinPorts(std::span<const uint16_t> ports)
{
    std::string text;
    for (const uint16_t port : ports)
        text.append(text.empty() ? "" : ",").append(std::to_string(port));
    return text;
}

std::string_view WholePortsWithin(std::string_view ports, size_t maxLength)
{
    if (ports.size() <= maxLength)
        return ports;
    const size_t lastComma = ports.rfind(',', maxLength);
    return ports.substr(0, lastComma == ports.npos ? 0 : lastComma);
}
