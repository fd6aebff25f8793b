#include "core/jov_cutshort.h"

#include "base/jov_state.h"

#include <atomic>

namespace
{

// A coming new policy has stopped a table before its end, and no application has begun since.
constinit std::atomic<bool> g_bRulesCutShort = false;

} // namespace

void jov_NoteRulesCutShort()
{
    g_bRulesCutShort = true;
}

void jov_NoteApplicationBegun()
{
    g_bRulesCutShort = false;
}

void jov_WhileApplicationOwed(const std::function<bool()>& tryApplying)
{
    while (g_bRulesCutShort && g_nNewPolicyComing == 0)
    {
        if (!tryApplying())
            break;
    }
}
