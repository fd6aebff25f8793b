// The files that rules are built from.
#pragma once

// False, with a log line, when another program still holds one of them after a short wait. Such a file is not taken
// for missing or empty: where rules of ours are in force, the caller changes nothing, and they stay until the next
// application. A missing file is no concern of this; its reader falls back as it always does.
bool jov_AreRuleFilesFree();
