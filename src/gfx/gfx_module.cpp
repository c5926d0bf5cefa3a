#include "gfx/gfx_module.h"

void Gfx_RegisterModule() {}
bool Runner_InitGraphics() { return true; }
