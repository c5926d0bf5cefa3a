// The shader and texture-stage built-ins: to be filled in.
#include "gfx/shaders.h"

void Shader_RegisterBuiltins() {}
