// The anchor set comes last. Tunnel rules and the by-pass have lower indexes than its final rule, which drops
// all incoming traffic that is left.
#include "rules/jov_xarjovruletable.h"

#include "base/jov_result.h"
#include "common/debug_log.h"

int CXarJovRuleTable::SetAnchorRule()
{
    if (m_nTunnelRules > 0)
        return R_JOV_SUCCESS;
    if (jov_IsStopping())
    {
        XAR_LOG(LOG_WARNING,
                "CXarJovRuleTable::SetAnchorRule(...) JOV service is attempt to stop, ignore this function.");
        return R_JOV_FAILED;
    }

    const auto add = [&](uint16_t index, JovDirection direction, JovAction action) {
        m_vecAnchor.Append(index, MakeAnchorRule(index, direction, action));
        XAR_LOG(LOG_WARNING, "CXarJovRuleTable::SetAnchorRule(...) Anchor rule index=%d.", index);
    };
    add(JOV_INDEX_ANCHOR, JOV_DIRECTION_IN, JOV_ACTION_BLOCK);

    // The anchor set outlives an application, so a by-pass that is no longer wanted has to be taken out.
    if (IsBypassRuleWanted(__func__))
        add(JOV_INDEX_BYPASS, JOV_DIRECTION_BOTH, JOV_ACTION_ACCEPT);
    else if (!IsTempBypassRuleEnabled())
    {
        XAR_LOG(LOG_WARNING, "CXarJovRuleTable::SetAnchorRule(...) special by-pass rule disabled, remove rule[%d:%d].",
                g_sRuleSetIndex.Anchor, JOV_INDEX_BYPASS);
        if (m_instJovRixAdapter)
            m_instJovRixAdapter->RemoveSpecificRule(g_sRuleSetIndex.Anchor, JOV_INDEX_BYPASS, 0);
    }

    if (!m_instJovRixAdapter)
        return R_JOV_FAILED;
    OpenTunnel();
    return SetPymTrustServers();
}
