// Process-wide flags that start-up sets.
#include "core/runtime_flags.h"

bool g_NewerRuntime = false;
