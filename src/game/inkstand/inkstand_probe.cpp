#include "game/inkstand/inkstand_probe.h"

InkstandDrawProbe g_InkstandDrawProbe = nullptr;
