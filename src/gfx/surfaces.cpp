// Surfaces: to be filled in.
#include "gfx/surfaces.h"

void Surface_FreeAll() {}
