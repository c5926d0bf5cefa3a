// The game's shaders from the SHDR chunk: the shader table, device pairs, uniforms and
// samplers, and the shader the vertex batch draws with.
#pragma once
#include <cstdint>

struct Matrix44;
struct ShaderRecord;

// Device loss and shutdown.
void GR_Shader_ReleaseAll();
void GR_Shader_RecreateAll();

// The record the device draws with, or null (the built-in shaders draw).
ShaderRecord* Shader_GetApplied();
// Hands the five device matrix slots to the applied shader's matrix uniform; nothing
// when no shader is applied.
void GR_Shader_SetMatrices(const Matrix44* slots);

// Direct entry points of compiled game code.
void Shader_Set(int index);
void Shader_Reset();

// The shader and texture-stage built-ins.
void Shader_RegisterBuiltins();
