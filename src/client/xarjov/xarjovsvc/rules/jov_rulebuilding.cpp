#include "rules/jov_rulebuilding.h"

#include "base/jov_result.h"
#include "common/debug_log.h"

#include <utility>

namespace
{

constexpr size_t RULES_PER_BLOCK = 64;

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
        if (m_blocks.empty() || m_blocks.back().size() == RULES_PER_BLOCK)
            m_blocks.emplace_back();
        m_blocks.back().reserve(RULES_PER_BLOCK);
        m_blocks.back().emplace_back(rule).wIndex = static_cast<uint16_t>(index);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRuleList::Append(...) no memory for rule %d, the rule is dropped.", index);
        return false;
    }
}

bool CXarJovRuleList::HandOver(CXarJovRixAdapter& adapter, uint16_t& setIndex)
{
    SXAR_JOV_RULESET sRuleSet{.wIndex = setIndex};
    bool hadRules = false;
    for (std::vector<SXAR_JOV_RULE>& block : std::exchange(m_blocks, {}))
    {
        std::vector<SXAR_JOV_RULE> rules = std::move(block);
        hadRules |= adapter.AddRuleSetToRix(&sRuleSet, &rules) != R_JOV_RIX_NO_RULES;
    }
    setIndex = sRuleSet.wIndex;
    return hadRules;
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
