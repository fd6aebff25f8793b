// A rule as text: its own wide texts, and what the diagnostic log says of it.
#pragma once

#include "common/text.h"
#include "engine/jov_rulerecords.h"

#include <cstring>

// A rule's wide texts sit at odd addresses in a vector, where only a plain copy may read them.
template <size_t N>
std::wstring WideText(const wchar_t (&field)[N])
{
    wchar_t aligned[N];
    memcpy(aligned, field, sizeof aligned);
    return std::wstring(TextOf(aligned));
}

void LogRuleToAdd(const SXAR_JOV_RULE& rule);
void LogRuleFields(const SXAR_JOV_RULE& rule);
