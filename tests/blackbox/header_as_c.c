/* A host may be written in C, and need include nothing before the header. */
#include "jov_xarjovsvc.h"
