#include "standins/probe/probe.h"
