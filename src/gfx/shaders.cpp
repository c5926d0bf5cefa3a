// Game shaders: to be filled in.
#include "gfx/shaders.h"

void GR_Shader_ReleaseAll() {}
void GR_Shader_RecreateAll() {}
ShaderRecord* Shader_GetApplied() { return nullptr; }
void GR_Shader_SetMatrices(const Matrix44*) {}
void Shader_Set(int) {}
void Shader_Reset() {}
