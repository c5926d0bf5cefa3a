// The matrix, lighting and GPU-state built-ins and their light mirror.
#pragma once
#include <cstdint>

void MatrixGpu_RegisterBuiltins();

// The light mirror read by draw_light_get, the getters and game shaders' light uniforms.
struct LightMirror {
  bool lightingEnabled = false;
  uint32_t ambient = 0xFFFFFFFF;
  float enabled[8] = {};
  int32_t type[8] = {};
  float direction[8][4] = {};
  float posRange[8][4] = {};
  float colour[8][4] = {};
};
extern LightMirror g_LightMirror;
