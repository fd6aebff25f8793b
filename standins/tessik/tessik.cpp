// A feature is on when a DWORD of its name under HKLM\SOFTWARE\Corvane\Standins\Features is not 0.
#include "companions/tessik.h"

#include "common/win32.h"
#include "standins/probe/probe.h"

int FlowEnabled(const char* featureName)
{
    STANDIN_CALL(featureName);
    DWORD value = 0;
    DWORD size = sizeof value;
    RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Standins\\Features", featureName, RRF_RT_REG_DWORD, nullptr,
                 &value, &size);
    return value != 0;
}
