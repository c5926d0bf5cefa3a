// The test seam through which an element's draw reports its text.
#include "game/inkstand/inkstand_probe.h"

InkstandDrawProbe g_InkstandDrawProbe = nullptr;
