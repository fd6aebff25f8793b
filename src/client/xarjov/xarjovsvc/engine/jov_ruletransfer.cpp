// Hands rule sets to the engine, activates them and takes them back.
#include "base/jov_platform.h"
#include "base/jov_settings.h"
#include "common/debug_log.h"
#include "common/text.h"
#include "engine/jov_enginebinding.h"
#include "engine/jov_ruletext.h"
#include "engine/jov_xarjovexceptiontable.h"
#include "engine/jov_xarjovrixadapter.h"

// Static storage starts it at zero, so no set counts as created until an index is stored here.
SXAR_JOV_RULESET_INDEX g_sRuleSetIndex;

namespace
{

template <class Block, class Type>
void DefaultToAny(Block& block, Type any, const char* blockName, const char* anyName)
{
    // Type{} is 0, which is the unset value of both JovIpType and JovPortType, so one template
    // serves address and port blocks alike. A type that is already set is left alone.
    if (block.Type != Type{})
        return;
    block.Type = any;
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::AddRuleSetToRix() Type for %s incorrect! Set as default = %s.", blockName,
            anyName);
}

// Also for a network-virus exception, where these four words lie inside its own address and port blocks.
void Normalise(SXAR_JOV_RULE_ACCESS& access)
{
    DefaultToAny(access.SrcIp, JOV_IP_ANY, "SrcIp", "IpAny");
    DefaultToAny(access.DstIp, JOV_IP_ANY, "DstIp", "IpAny");
    DefaultToAny(access.SrcPort, JOV_PORT_ANY, "SrcPort", "PortAny");
    DefaultToAny(access.DstPort, JOV_PORT_ANY, "DstPort", "PortAny");

    for (SXAR_JOV_RULE_PORT* ports : {&access.SrcPort, &access.DstPort})
    {
        // Only a list is rewritten, never a macro name. The text "80, 443, 8000:8080" becomes
        // "80,443,8000-8080", the form in which the record carries ranges.
        if (ports->Type == JOV_PORT_LIST)
            RemoveSpace(ports->szMultiPort, ':', '-');
    }
}

void RememberName(const SXAR_JOV_RULE& rule)
{
    // The name is filed under the event's index, not under rule.wIndex, because the event's index
    // is the number that comes back with a logged event.
    const uint16_t number = rule.Access.Event.wRuleIndex;
    // Both ends belong to the range: 20001 and 30000 are remembered, 20000 and 30001 are not.
    // Without a table the rule still goes to the engine, only its name is not kept.
    if (number < JOV_INDEX_FIRST_NAMED || number > JOV_INDEX_LAST_NAMED || !g_lpJovExceptionTable)
        return;
    const std::wstring name = WideText(rule.wszName);
    g_lpJovExceptionTable->AddException(number, name.c_str(), name.size());
}

void CreateSet(const EngineApi& engine, YxJovContext context, SXAR_JOV_RULESET* header)
{
    const SXAR_JOV_RULESET_INDEX& sets = g_sRuleSetIndex;
    XAR_LOG(LOG_DEBUG,
            "CXarJovRixAdapter::AddRuleSetToRix() "
            "Pym=%d,Init=%d,Trust=%d,Opp=%d,BaseEx=%d,ProEx=%d,SecEx=%d,Anchor=%d,ActCount=%d",
            sets.Pym, sets.InitialSet, sets.TrustZone, sets.Opp, sets.BaseEx, sets.ProfileEx, sets.SecurityLevel,
            sets.Anchor, sets.Count);
    // The engine numbers the new set through the header, and the caller then adds each rule under
    // header->wIndex. The result itself goes only to the log.
    const int result = engine->yxJovRulAddRuleSet(context, header);
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::AddRuleSetToRix() g_fpQelJovAddRuleSet=%d, wIndex=%d", result,
            header->wIndex);
}

bool AddRule(const EngineApi& engine, YxJovContext context, uint16_t set, const SXAR_JOV_RULE& rule)
{
    LogRuleToAdd(rule);
    // The rule goes by its own wIndex within the set. The returned bool lets the caller remember a
    // program only for a rule that the engine took.
    const int result = engine->yxJovRulAdd(context, set, rule.wIndex, &rule);
    LogRuleFields(rule);
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::AddRuleSetToRix() jovRuleSet->wIndex=%d, vectorJovRule[nIdx].wIndex=%d", set,
            rule.wIndex);
    if (result != 0)
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::AddRuleSetToRix() g_fpQelJovAddRule(%d, %d) failed=%d", set, rule.wIndex,
                result);
    return result == 0;
}

void LogActiveSets(const EngineApi& engine, YxJovContext context)
{
    // Sets are numbered by 16 bits, so a greater count is not to be believed.
    uint32_t count = 0;
    // With a null buffer the engine reports only the number of active sets, which sizes the vector
    // below. All of this serves the debug log alone, so it is skipped when that level is off.
    if (!IsLogLevelEnabled(LOG_DEBUG) || engine->yxJovRulGetActiveRuleSet(context, nullptr, &count) != 0 || count == 0)
        return;
    if (count > UINT16_MAX)
    {
        XAR_LOG(LOG_FATAL, "CXarJovRixAdapter::ActivateRuleSet() memory allocate error for wActivateIndexes");
        return;
    }

    std::vector<uint16_t> sets(count);
    if (engine->yxJovRulGetActiveRuleSet(context, sets.data(), &count) != 0)
        return;
    // The second call may change count, so the loop is bounded by the vector as well.
    for (size_t i = 0; i < std::min<size_t>(count, sets.size()); ++i)
        XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::ActivateRuleSet() Before RIX : wActivateIndexes[%d]=%d", i, sets[i]);
}

std::wstring Describe(const std::vector<uint16_t>& sets)
{
    std::wstring text;
    for (const uint16_t set : sets)
        text += FormatText(L"%u ", set);
    return text;
}

// What the engine answers to a change of rules is only logged; a change that never reached it is a failure.
int SuccessUnlessUnbound(int result)
{
    return result == R_JOV_RIX_ENTRY_POINT_MISSING ? result : R_JOV_SUCCESS;
}

} // namespace

bool IsBypassRuleWanted(const char* function)
{
    DWORD local = 0;
    DWORD global = 0;
    // The global value is read only when the local one cannot be. A local 0 therefore wins over a
    // global 1, and the log line then shows the global value as 0 because it was not looked up.
    if (jov_GetJovRegValue("EnableBypassRule", local) != ERROR_SUCCESS)
        jov_GetJovRegValue("EnableGlobalJovBypassRule", global);
    XAR_LOG(LOG_I, "%s - EnableBypassRule=%d, EnableGlobalBypassRule=%d", function, local, global);
    return local == 1 || global == 1;
}

bool IsTempBypassRuleEnabled()
{
    DWORD enabled = 0;
    jov_GetJovRegValue("EnableTempBypassRule", enabled);
    // Only the value 1 switches it on; any other number counts as off.
    return enabled == 1;
}

// Creates the set if it has no index yet, then completes, names and sends each rule in turn. The
// caller's vector is changed on the way, since unset types and port lists are rewritten in place.
// A rule that the engine refuses is logged and the loop goes on, so success means that the
// transfer was carried out, not that each rule was accepted.
int CXarJovRixAdapter::AddRuleSetToRix(SXAR_JOV_RULESET* jovRuleSet, std::vector<SXAR_JOV_RULE>* vectorJovRule)
{
    XAR_TRACE_SCOPE(LOG_D, "CXarJovRixAdapter::AddRuleSetToRix");
    // No set is created for an empty list, so a new set keeps index 0 and ActivateRuleSet leaves
    // it out.
    if (vectorJovRule->empty())
    {
        XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::AddRuleSetToRix() No rules need to be added.");
        return R_JOV_RIX_NO_RULES;
    }

    // Held for the whole transfer. RememberProgram takes m_statusLock inside it, so code that
    // holds m_statusLock must not go on to take g_engineLock.
    const std::lock_guard lock(g_engineLock);
    const EngineApi engine;
    // Checked before anything is changed, so a missing entry point leaves no empty set behind. The
    // call that creates sets is needed only when this set does not exist yet.
    if (!engine->yxJovRulAdd || (jovRuleSet->wIndex == 0 && !engine->yxJovRulAddRuleSet))
        return R_JOV_RIX_ENTRY_POINT_MISSING;
    if (jovRuleSet->wIndex == 0)
        CreateSet(engine, m_context, jovRuleSet);

    for (SXAR_JOV_RULE& rule : *vectorJovRule)
    {
        // This has to come before AddRule, which passes the record to the engine as it stands.
        Normalise(rule.Access);
        RememberName(rule);
        // An empty program name means any program, so there is no path to remember for such a
        // rule.
        if (AddRule(engine, m_context, jovRuleSet->wIndex, rule) && rule.Access.wszAppName[0] != L'\0')
            RememberProgram(rule.wIndex, WideText(rule.Access.wszAppName));
    }
    return R_JOV_SUCCESS;
}

int CXarJovRixAdapter::ActivateRuleSet(SXAR_JOV_RULESET_INDEX* sRuleSetIndex)
{
    XAR_TRACE_SCOPE(LOG_D, "CXarJovRixAdapter::ActivateRuleSet");
    const std::lock_guard lock(g_engineLock);

    SXAR_JOV_RULESET_INDEX& index = *sRuleSetIndex;
    // The position in this list is the order in which the engine consults the sets, so a new set
    // must be put in at its proper place and not simply at the end.
    std::vector<uint16_t> sets{index.Pym,    index.InitialSet, index.TrustZone,     index.Opp,
                               index.BaseEx, index.ProfileEx,  index.SecurityLevel, index.Anchor};
    // Sets that do not exist are dropped and the order of the rest is kept. With TrustZone 3,
    // ProfileEx 5, Anchor 9 and zeros elsewhere, the engine gets {3, 5, 9} and Count becomes 3.
    std::erase(sets, 0);
    index.Count = sets.size();
    XAR_LOG(LOG_DEBUG,
            "CXarJovRixAdapter::ActivateRuleSet() sRuleSetIndex=[Count=%d,InitialSet=%d,TrustZone=%d,Opp=%d,BaseEx=%d,"
            "ProfileEx=%d,SecurityLevel=%d,Anchor=%d]",
            index.Count, index.InitialSet, index.TrustZone, index.Opp, index.BaseEx, index.ProfileEx,
            index.SecurityLevel, index.Anchor);

    const EngineApi engine;
    // Has to run before the activation below, or the log would show the new sets as the old ones.
    LogActiveSets(engine, m_context);
    for (size_t i = 0; i < sets.size(); ++i)
        XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::ActivateRuleSet() After wIndexes[%d]=%d", i, sets[i]);

    const int result = engine->yxJovRulActivateRuleSet(m_context, sets.data(), index.Count);
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::ActivateRuleSet() g_fpQelJovActivateRuleSet=%d, nActivatedRuleSetCount=%d",
            result, index.Count);
    XAR_LOGW(LOG_DEBUG, L"CXarJovRixAdapter::ActivateRuleSet() wIndexes=%s", Describe(sets));
    // An engine that refuses the activation still yields success here; the log line above holds
    // its real answer.
    return SuccessUnlessUnbound(result);
}

int CXarJovRixAdapter::AddPymExceptionRuleEx(const SXAR_JOV_RULE* rule)
{
    const std::lock_guard lock(g_engineLock);
    const EngineApi engine;
    if (!engine->yxJovPymAddExceptRule)
        return R_JOV_RIX_NO_PYM_ADD_EXCEPT_RULE;

    // The exception is filed by its rule index alone, without a rule set. Unlike ActivateRuleSet,
    // this hands the engine's own code to the caller.
    const int result = engine->yxJovPymAddExceptRule(m_context, rule->wIndex, rule);
    XAR_LOG(LOG_DEBUG, "[CXarJovRixAdapter::AddPymExceptionRuleEx] g_fpQelJovAddPymExceptRule return %d.", result);
    return result;
}

int CXarJovRixAdapter::ChangeDefaultActionInAnchor(uint16_t nAnchorRuleSetIndex, bool bIsAccept)
{
    // Without an anchor set there is no default action to change, which counts as success.
    if (nAnchorRuleSetIndex == 0)
    {
        XAR_LOG(LOG_I,
                "%s - The rule set might be not inserted yet because the index is invalid. nAnchorRuleSetIndex=[%d]",
                __func__, nAnchorRuleSetIndex);
        return R_JOV_SUCCESS;
    }

    // The old driver has its one anchor rule rewritten; the newer ones get a by-pass rule in front of theirs.
    int result = R_JOV_SUCCESS;
    if (g_dwOperationSystemID != JOV_OS_NT6_OR_LATER)
    {
        const SXAR_JOV_RULE rule =
            MakeAnchorRule(JOV_INDEX_ANCHOR, JOV_DIRECTION_BOTH, bIsAccept ? JOV_ACTION_ACCEPT : JOV_ACTION_BLOCK);
        // The edit replaces rule 65535 as a whole, so the same call serves both accepting and
        // blocking.
        result = EngineApi()->yxJovRulEdit(m_context, nAnchorRuleSetIndex, rule.wIndex, &rule);
        LogRuleFields(rule);
        XAR_LOG(LOG_I, "%s - nAnchorRuleSetIndex=[%d], bIsAccept=[%d], g_fpQelJovEditRule result=%d", __func__,
                nAnchorRuleSetIndex, bIsAccept, result);
    }
    else if (bIsAccept)
    {
        // The anchor's own rules stay untouched. Accepting adds rule 65534, and going back to
        // blocking means taking that rule away again.
        const SXAR_JOV_RULE rule = MakeAnchorRule(JOV_INDEX_BYPASS, JOV_DIRECTION_BOTH, JOV_ACTION_ACCEPT);
        result = EngineApi()->yxJovRulAdd(m_context, nAnchorRuleSetIndex, rule.wIndex, &rule);
        XAR_LOG(LOG_I, "%s - Add Anchor rule index=%d, nRet=%d", __func__, rule.wIndex, result);
    }
    else if (!IsBypassRuleWanted(__func__))
    {
        result = RemoveSpecificRule(nAnchorRuleSetIndex, JOV_INDEX_BYPASS, 0);
        XAR_LOG(LOG_I, "%s - Remove Anchor rule index=%d, nRet=%d", __func__, JOV_INDEX_BYPASS, result);
    }
    return SuccessUnlessUnbound(result);
}

// The result is TRUE or FALSE, unlike the result codes of the neighbouring methods, where 0 is
// success. Without the exception table it gives up before any set is removed.
int CXarJovRixAdapter::RemoveAllRules(SXAR_JOV_RULESET_INDEX* index)
{
    if (!g_lpJovExceptionTable)
    {
        XAR_LOG(LOG_E, "%s - g_lpJovExceptionTable is NULL", __func__);
        return FALSE;
    }
    g_lpJovExceptionTable->RemoveAll();

    // The security level goes first and the trusted zone last, so that the servers stay reachable in between.
    const std::pair<const char*, uint16_t*> sets[] = {
        {"SecurityLevel", &index->SecurityLevel}, {"BaseEx", &index->BaseEx}, {"Pym", &index->Pym},
        {"InitialSet", &index->InitialSet},       {"Opp", &index->Opp},       {"ProfileEx", &index->ProfileEx},
        {"TrustZone", &index->TrustZone},
    };
    for (const auto& [name, set] : sets)
    {
        XAR_LOG(LOG_D, "%s - Remove %s", __func__, name);
        // Sets the field to 0 through the pointer, so a set that is already gone is passed over
        // when this runs again.
        RemoveRuleSet(set);
    }
    // Repeated here because RemoveRuleSet clears the programs only when it deletes the set
    // recorded as ProfileEx, and that one may not exist.
    ForgetPrograms();
    return TRUE;
}

int CXarJovRixAdapter::RemoveRuleSet(uint16_t* pSetIndex)
{
    // A copy is needed because pSetIndex often points into g_sRuleSetIndex, whose field is set to
    // 0 below.
    const uint16_t set = *pSetIndex;
    if (set == 0)
        return R_JOV_SUCCESS;

    const int result = EngineApi()->yxJovRulDeleteRuleSet(m_context, set);
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::RemoveRuleSet() g_fpQelJovDeleteRuleSet(%d) result=%d", set, result);
    // This comparison must come before the index is cleared. When pSetIndex is the ProfileEx field
    // itself, it would no longer match afterwards and the programs would be kept.
    if (set == g_sRuleSetIndex.ProfileEx)
        ForgetPrograms();
    // Drops the list of rules known for this number, so that a later set with the same number
    // starts without leftovers. This and the clearing of the index happen whatever the engine
    // answered.
    m_currentRules.erase(set);
    *pSetIndex = 0;
    return result;
}

int CXarJovRixAdapter::RemoveSpecificRule(uint16_t set, uint16_t rule, uint32_t reserved)
{
    // An index of 0 names no set or no rule, so the engine is not asked and the result is success.
    const int result = set && rule ? EngineApi()->yxJovRulDelete(m_context, set, rule, reserved) : R_JOV_SUCCESS;
    XAR_LOG(LOG_DEBUG,
            "CXarJovRixAdapter::RemoveSpecificRule() g_fpQelJovDeleteRule(RuleSetIndex=%d, RuleIndex=%d), nRet = %d",
            set, rule, result);
    return result;
}

// An earlier load's sets stay active while the engine runs on, though this load knows nothing of them.
bool CXarJovRixAdapter::HasActiveRuleSets() const
{
    uint32_t count = 0;
    const std::lock_guard lock(g_engineLock);
    // The null buffer asks for the count alone. A call that fails reads as no active sets.
    return EngineApi()->yxJovRulGetActiveRuleSet(m_context, nullptr, &count) == 0 && count != 0;
}

void CXarJovRixAdapter::RemoveAnchorIfAlone()
{
    SXAR_JOV_RULESET_INDEX& sets = g_sRuleSetIndex;
    // Pym, InitialSet and BaseEx are not looked at, so the anchor goes even while one of those
    // remains.
    if (!sets.TrustZone && !sets.Opp && !sets.ProfileEx && !sets.SecurityLevel)
        RemoveRuleSet(&sets.Anchor);
}

void CXarJovRixAdapter::RemovePolicyRules(bool bKeepTrustZone)
{
    // With the firewall off, an order may still switch filtering on: then its blocks must be all that it brings back.
    SXAR_JOV_RULESET_INDEX& sets = g_sRuleSetIndex;
    // Opp is missing from this list on purpose of its use: an outbreak order's blocks have to
    // survive. The trusted zone is handled apart, as the caller may want to keep it.
    for (uint16_t* set :
         {&sets.SecurityLevel, &sets.BaseEx, &sets.Pym, &sets.InitialSet, &sets.ProfileEx, &sets.Anchor})
        RemoveRuleSet(set);
    if (!bKeepTrustZone)
        RemoveRuleSet(&sets.TrustZone);
}

void CXarJovRixAdapter::RemoveLeftoverRules(uint16_t set, std::vector<uint16_t> current)
{
    // The first call for a set creates an empty list here, so nothing is deleted and the given
    // indexes are only recorded.
    std::vector<uint16_t>& known = m_currentRules[set];
    for (const uint16_t rule : known)
    {
        // The binary search needs current in ascending order; unsorted input could delete rules
        // that are still wanted. With known {5, 6, 9} and current {5, 9, 12}, only rule 6 is
        // deleted.
        if (!std::ranges::binary_search(current, rule))
            RemoveSpecificRule(set, rule, 0);
    }
    // Must follow the loop, which still searches current.
    known = std::move(current);
}

int CXarJovRixAdapter::GetRule(uint16_t set, uint16_t index, SXAR_JOV_RULE* rule)
{
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::GetRule() >>");
    std::unique_lock lock(g_engineLock);
    const int result = EngineApi()->yxJovRulGet(m_context, set, index, rule);
    // Released before the closing log line, so that other engine calls do not wait for the log.
    lock.unlock();
    XAR_LOG(LOG_DEBUG, "CXarJovRixAdapter::GetRule() <<");
    return result;
}

void CXarJovRixAdapter::RememberProgram(uint16_t wRuleIndex, std::wstring path)
{
    // Logged before the path is moved into the map below.
    XAR_LOGW(LOG_DEBUG, L"CXarJovRixAdapter::AddRuleSetToRix() Insert wRuleIndex=%d, wszAppPath=%s", wRuleIndex, path);
    const std::lock_guard lock(m_statusLock);
    // The first path for an index stays; a later one for the same index is ignored until
    // ForgetPrograms has run.
    m_exceptionRuleStatus.try_emplace(wRuleIndex, std::move(path));
}

void CXarJovRixAdapter::ForgetPrograms()
{
    const std::lock_guard lock(m_statusLock);
    m_exceptionRuleStatus.clear();
}

int CXarJovRixAdapter::GetExceptionRuleStatus(uint16_t wRuleIndex, wchar_t* path, uint32_t size)
{
    const std::lock_guard lock(m_statusLock);
    const auto found = m_exceptionRuleStatus.find(wRuleIndex);
    if (found == m_exceptionRuleStatus.end())
    {
        XAR_LOG(LOG_DEBUG, "[GetExceptionRuleStatus]Exception rule not found. Rule ID=%d", wRuleIndex);
        return R_JOV_RIX_RULE_NOT_FOUND;
    }

    // A path that was cut would name another program.
    const std::wstring& program = found->second;
    // The size counts characters, and the strict comparison leaves room for the terminator: a path
    // of 10 characters needs a size of at least 11.
    const bool fits = path && program.size() < size;
    // A buffer that is too small receives an empty text, and a null path is passed on with size 0.
    CopyText(path, path ? size : 0, fits ? program.c_str() : L"");
    if (!fits)
        return R_JOV_RIX_BUFFER_TOO_SMALL;
    XAR_LOGW(LOG_DEBUG, L"[GetExceptionRuleStatus]wRuleIndex=%d, wszAppPath=%s", wRuleIndex, program);
    return R_JOV_SUCCESS;
}
