// An application that a coming new policy stopped before its end, and the one that makes up for it.
#pragma once

#include <functional>

// A rule table was stopped before its end. The engine keeps what it had until an application makes up for it.
void jov_NoteRulesCutShort();

// An application begins, and so makes up for any that was cut short.
void jov_NoteApplicationBegun();

// While an application is owed and no new policy is coming, runs `tryApplying`, which answers false when it cannot
// apply now. Whoever gives up the apply mutex or the new-policy flag comes here, so the last of them does the work.
void jov_WhileApplicationOwed(const std::function<bool()>& tryApplying);
