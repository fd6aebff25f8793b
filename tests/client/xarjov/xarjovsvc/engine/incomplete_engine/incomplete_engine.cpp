// An engine library that has only two of its entry points.
#include <cstdint>

extern "C" {

__declspec(dllexport) int yxJovInitialize(uint32_t* context)
{
    *context = 1;
    return 0;
}

__declspec(dllexport) int yxJovLocEnableEvent(uint32_t, void*, uint32_t)
{
    return 0;
}
}
