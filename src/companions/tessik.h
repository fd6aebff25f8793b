// Tessik.dll: the client's feature switches.
#pragma once

// Nonzero when the feature is on.
extern "C" int FlowEnabled(const char* featureName);
