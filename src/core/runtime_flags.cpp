#include "core/runtime_flags.h"

bool g_NewerRuntime = false;
