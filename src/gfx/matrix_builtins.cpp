#include "gfx/matrix_builtins.h"

LightMirror g_LightMirror;

void MatrixGpu_RegisterBuiltins() {}
