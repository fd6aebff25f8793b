// The engine's service: it runs until it is told to stop. The rules live in the process that loads YxJovApi.dll.
#include "standins/tool/idle_service.h"

int main()
{
    return standin::RunIdleService("YxJov") ? 0 : 1;
}
