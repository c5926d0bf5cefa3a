// The script face of the matrices, lights and render states.
#include "gfx/matrix_builtins.h"
#include "core/builtin_signature.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/game_header.h"
#include "core/console.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "gfx/d3d_textures.h"
#include "gfx/draw_state.h"
#include "gfx/matrices.h"
#include "gfx/real_array.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "run/frame_hooks.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

// The script side's own record of the lights. The light getters answer from here and not from the
// renderer's g_Lights, so each setter has to update both.
LightMirror g_LightMirror;

namespace {

// Pi / 180, for the built-ins whose script arguments are in degrees.
constexpr float kMatrixDegToRad = 0.017453292f;
// 1 / 255, which turns a colour byte into a 0 to 1 value.
constexpr float kByteToUnit = 0.003921569f;

// ---- Matrix values ----

bool IsArray(const RValue& v) {
  return v.Kind() == KIND_ARRAY && v.arr != nullptr;
}

int ArrayLength(const RValue& v) {
  // The -1 for a non-array can never equal a wanted length, so one comparison in ReadMatrix covers
  // both the kind and the size.
  return IsArray(v) ? Array_Length(v.arr) : -1;
}

// v must be an array and i within its length; callers check both first. Plain numbers are read
// directly and other kinds go through the general conversion.
double ElementReal(const RValue& v, int i) {
  RValue* e = Array_Entry(v.arr, i);
  return e->Kind() == KIND_NUMBER ? e->val : RValue_ToReal(e);
}

// A script array of 16 numbers as a matrix; false for anything else.
bool ReadMatrix(const RValue& v, Matrix44& out) {
  // The length must be exactly 16; a longer array is refused too.
  if (ArrayLength(v) != 16) return false;
  for (int i = 0; i < 16; ++i) out.m[i] = float(ElementReal(v, i));
  return true;
}

// Scripts get matrices back as a new flat array of 16 reals in the same element order that
// ReadMatrix takes, so a result can be passed straight to another matrix built-in.
void ReturnMatrix(RValue& result, const Matrix44& m) {
  double values[16];
  for (int i = 0; i < 16; ++i) values[i] = m.m[i];
  Graphics_ReturnRealArrayOf(result, 16, values);
}

float ArgF(RValue* args, int i) {
  return float(VXGetReal(args, i));
}

KV_BUILTIN(F_MatrixGet) {
  const int type = VXGetInt32(args, 0);
  // Scripts reach just slots 0 to 2. The two derived products are not offered. The range test also
  // guarantees that GR_D3D_GetMatrix fills m.
  if (type < 0 || type > 2) VM_ThrowError("Illegal matrix type");
  Matrix44 m;
  GR_D3D_GetMatrix(type, m);
  ReturnMatrix(result, m);
}

KV_BUILTIN(F_MatrixSet) {
  const int type = VXGetInt32(args, 0);
  if (type < 0 || type > 2) VM_ThrowError("Illegal matrix type");
  Matrix44 m;
  // argc is tested before args[1] is looked at. Nothing reaches the device until both the type and
  // the matrix have passed, and the code counts on VM_ThrowError not returning.
  if (argc < 2 || !ReadMatrix(args[1], m)) VM_ThrowError("Illegal matrix");
  GR_D3D_SetMatrix(type, m);
  // A new world matrix changes what the cached view bounds mean in world terms, so they have to be
  // worked out again.
  if (type == kMatrixWorld) GR_MarkViewBoundsDirty();
}

KV_BUILTIN(F_MatrixBuildIdentity) {
  Matrix44 m;
  Matrix_SetIdentity(m);
  ReturnMatrix(result, m);
}

// Arguments are position, angles in degrees, then scales. The angles are negated because
// GR_Matrix_Build turns the other way: 90 about z is passed as about -1.5708, so (1, 0, 0) goes to
// (0, -1, 0), as with Matrix_BuildRotationZ.
KV_BUILTIN(F_MatrixBuild) {
  if (argc != 9) VM_ThrowError("Illegal argument count or type");
  Matrix44 m;
  GR_Matrix_Build(m, ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), -ArgF(args, 3) * kMatrixDegToRad,
                  -ArgF(args, 4) * kMatrixDegToRad, -ArgF(args, 5) * kMatrixDegToRad, ArgF(args, 6),
                  ArgF(args, 7), ArgF(args, 8));
  ReturnMatrix(result, m);
}

// Nine numbers in three groups: eye, target and up. They go on unchecked, so Matrix_BuildLookAt's
// conditions on them fall to the script.
KV_BUILTIN(F_MatrixBuildLookAt) {
  const float from[3] = {ArgF(args, 0), ArgF(args, 1), ArgF(args, 2)};
  const float to[3] = {ArgF(args, 3), ArgF(args, 4), ArgF(args, 5)};
  const float up[3] = {ArgF(args, 6), ArgF(args, 7), ArgF(args, 8)};
  Matrix44 m;
  Matrix_BuildLookAt(m, from, to, up);
  ReturnMatrix(result, m);
}

// A zero width or height is not an error here, unlike in the perspective built-ins: the script
// gets the identity from Matrix_BuildOrtho.
KV_BUILTIN(F_MatrixBuildOrtho) {
  Matrix44 m;
  Matrix_BuildOrtho(m, ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3));
  ReturnMatrix(result, m);
}

KV_BUILTIN(F_MatrixBuildPerspective) {
  const float w = ArgF(args, 0), h = ArgF(args, 1);
  // The size is refused before the builder could answer it with an identity. Equal near and far
  // distances are not tested here and do come back as the identity.
  if (w == 0.0f || h == 0.0f)
    VM_ThrowError("matrix_build_projection_perspective() - can't have width or height of zero");
  Matrix44 m;
  Matrix_BuildPerspective(m, w, h, ArgF(args, 2), ArgF(args, 3));
  ReturnMatrix(result, m);
}

KV_BUILTIN(F_MatrixBuildPerspectiveFov) {
  const float fov = ArgF(args, 0), aspect = ArgF(args, 1);
  if (fov == 0.0f || aspect == 0.0f)
    VM_ThrowError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
  Matrix44 m;
  // The script's angle is in degrees: 60 becomes about 1.0472, whose half-angle tangent of 0.577
  // gives a y scale of about 1.732.
  Matrix_BuildPerspectiveFov(m, fov * kMatrixDegToRad, aspect, ArgF(args, 2), ArgF(args, 3));
  ReturnMatrix(result, m);
}

KV_BUILTIN(F_MatrixMultiply) {
  // Three separate checks give three messages: wrong count, an argument that is no array, and an
  // array of the wrong length.
  if (argc != 2) VM_ThrowError("Illegal argument count expected 2 got %d", argc);
  if (!IsArray(args[0]) || !IsArray(args[1])) VM_ThrowError("Illegal argument type expected array");
  Matrix44 a, b, out;
  if (!ReadMatrix(args[0], a) || !ReadMatrix(args[1], b))
    VM_ThrowError("Illegal matrix expected array with 16 elements");
  // The first argument takes effect first, so world x view is written in that order in scripts.
  Matrix_Multiply(out, a, b);
  ReturnMatrix(result, out);
}

// Treats the point as a row vector with w = 1, so the translation counts. The resulting w is
// neither returned nor divided by, so a projection matrix gives undivided coordinates here.
KV_BUILTIN(F_MatrixTransformVertex) {
  Matrix44 m;
  if (argc < 1 || !ReadMatrix(args[0], m)) VM_ThrowError("Illegal argument type");
  const float x = ArgF(args, 1), y = ArgF(args, 2), z = ArgF(args, 3);
  const float* e = m.m;
  Graphics_ReturnRealArray(result, 3, double(x * e[0] + y * e[4] + z * e[8] + e[12]),
                           double(x * e[1] + y * e[5] + z * e[9] + e[13]),
                           double(x * e[2] + y * e[6] + z * e[10] + e[14]));
}

// ---- The matrix stack: a calculator for scripts ----

constexpr int kStackTop = 50;
// One entry more than the push limit: entry 0 is the base and entries 1 to 50 take the pushes.
Matrix44 g_stack[kStackTop + 1];
// Index of the current top, from 0 to kStackTop. It is 0 when nothing has been pushed.
int g_stackDepth = 0;

// Entries above the base need no clearing, because a push writes its entry before anything reads
// it.
void StackClear() {
  g_stackDepth = 0;
  Matrix_SetIdentity(g_stack[0]);
}

KV_BUILTIN(F_MatrixStackPush) {
  // At depth 50 the last entry is in use, and another increment would index past the array.
  if (g_stackDepth >= kStackTop) VM_ThrowError("matrix_stack_push() - stack is full");
  // The argument is checked before anything changes: a refused call leaves the stack.
  Matrix44 m;
  if (argc >= 1) {
    if (!IsArray(args[0])) VM_ThrowError("matrix_stack_push() - argument must be matrix");
    if (!ReadMatrix(args[0], m)) VM_ThrowError("matrix_stack_push() - matrix not valid");
  }
  // From here on nothing can fail, so the depth and its entry change together.
  ++g_stackDepth;
  // The new matrix goes on the left, so it applies before all that was stacked earlier: pushing a
  // shift onto a rotation moves the point first and then turns it. Without an argument the top is
  // duplicated, so a later matrix_stack_set can change the copy and a pop brings the old one back.
  if (argc >= 1)
    Matrix_Multiply(g_stack[g_stackDepth], m, g_stack[g_stackDepth - 1]);
  else
    g_stack[g_stackDepth] = g_stack[g_stackDepth - 1];
}

KV_BUILTIN(F_MatrixStackPop) {
  // A pop at depth 0 takes the depth to -1, and StackClear puts it back to 0. It also resets the
  // base to the identity, so a matrix stored there with matrix_stack_set is lost.
  if (--g_stackDepth < 0) StackClear();
}

KV_BUILTIN(F_MatrixStackSet) {
  if (argc != 1 || !IsArray(args[0])) VM_ThrowError("matrix_stack_set() - expects matrix");
  Matrix44 m;
  if (!ReadMatrix(args[0], m)) VM_ThrowError("matrix_stack_set() - Illegal matrix");
  // Replaces the top without multiplying by what lies below. At depth 0 this changes the base,
  // which later pushes then build on.
  g_stack[g_stackDepth] = m;
}

KV_BUILTIN(F_MatrixStackClear) {
  StackClear();
}

KV_BUILTIN(F_MatrixStackTop) {
  ReturnMatrix(result, g_stack[g_stackDepth]);
}

KV_BUILTIN(F_MatrixStackIsEmpty) {
  // Empty means nothing pushed: the answer stays 1 even if matrix_stack_set has changed the base.
  result = g_stackDepth == 0 ? 1.0 : 0.0;
}

// ---- Lights ----

int LightIndex(RValue* args) {
  // Shared by the light setters. An index outside 0 to 7 raises a script error here, whereas the
  // renderer's own functions would ignore it silently; it also keeps the mirror's arrays from
  // being indexed out of range.
  const int index = VXGetInt32(args, 0);
  if (index < 0 || index > 7)
    VM_ThrowError("Light index out of range - must be between 0 and 7 (inclusive)");
  return index;
}

// Here the fourth byte is converted as well, unlike in the renderer's ColourToFloats. Both callers
// force it to 0xFF, so alpha comes out as 1.
void MirrorColour(int index, uint32_t colour) {
  for (int c = 0; c < 4; ++c)
    g_LightMirror.colour[index][c] = float((colour >> (8 * c)) & 0xFF) * kByteToUnit;
}

KV_BUILTIN(F_DrawLightDefineDirection) {
  const int index = LightIndex(args);
  float x = ArgF(args, 1), y = ArgF(args, 2), z = ArgF(args, 3);
  const uint32_t colour = VXGetUint32(args, 4) | 0xFF000000u;
  const float len = std::sqrt(x * x + y * y + z * z);
  // A zero direction cannot be normalised: it stays zero (the light then lights nothing).
  if (len > 0.0f) x /= len, y /= len, z /= len;
  LightMirror& l = g_LightMirror;
  l.type[index] = 0;
  // The mirror holds the direction reversed, pointing towards the light, while the renderer gets
  // it as normalised. For (0, 0, 2) the mirror has (0, 0, -1, 1) and GR_Light_DefineDirection
  // receives (0, 0, 1).
  l.direction[index][0] = -x, l.direction[index][1] = -y, l.direction[index][2] = -z;
  l.direction[index][3] = 1.0f;
  // Clears what a point light defined earlier under this index may have left, so the two vectors
  // never both describe the light.
  for (float& v : l.posRange[index]) v = 0.0f;
  MirrorColour(index, colour);
  GR_Light_DefineDirection(index, x, y, z, colour);
}

KV_BUILTIN(F_DrawLightDefinePoint) {
  const int index = LightIndex(args);
  const float x = ArgF(args, 1), y = ArgF(args, 2), z = ArgF(args, 3), range = ArgF(args, 4);
  const uint32_t colour = VXGetUint32(args, 5) | 0xFF000000u;
  LightMirror& l = g_LightMirror;
  l.type[index] = 1;
  // The counterpart of the clearing in the directional setter. The range travels as the fourth
  // number of the position.
  for (float& v : l.direction[index]) v = 0.0f;
  l.posRange[index][0] = x, l.posRange[index][1] = y, l.posRange[index][2] = z;
  l.posRange[index][3] = range;
  MirrorColour(index, colour);
  GR_Light_DefinePoint(index, x, y, z, range, colour);
}

KV_BUILTIN(F_DrawLightEnable) {
  const int index = LightIndex(args);
  const bool on = VXGetBool(args, 1);
  // Enabling is separate from defining: a light may be switched on before or after its definition,
  // and redefining it keeps the switch.
  g_LightMirror.enabled[index] = on ? 1.0f : 0.0f;
  GR_Light_Enable(index, on);
}

KV_BUILTIN(F_DrawLightDefineAmbient) {
  const uint32_t colour = VXGetUint32(args, 0);
  // The word is kept as the script gave it, so draw_light_get_ambient returns the same 32-bit
  // number and not one rebuilt from the renderer's floats.
  g_LightMirror.ambient = colour;
  GR_Light_SetAmbient(colour);
}

KV_BUILTIN(F_DrawLightGetAmbient) {
  result = double(g_LightMirror.ambient);
}

KV_BUILTIN(F_DrawSetLighting) {
  const bool on = VXGetBool(args, 0);
  g_LightMirror.lightingEnabled = on;
  GR_SetLighting(on);
}

KV_BUILTIN(F_DrawGetLighting) {
  result = g_LightMirror.lightingEnabled ? 1.0 : 0.0;
}

KV_BUILTIN(F_DrawLightGet) {
  if (argc != 1)
    VM_ThrowError("draw_light_get() - wrong number of arguments - should take light index");
  const int index = VXGetInt32(args, 0);
  if (index < 0 || index > 7) VM_ThrowError("draw_light_get() - light index out of range");
  const LightMirror& l = g_LightMirror;
  // For a point light the four numbers are position and range. For a directional one they are the
  // reversed direction and 1, so a script that passes them back to the direction setter must flip
  // the signs.
  const float* v = l.type[index] == 1 ? l.posRange[index] : l.direction[index];
  uint32_t word = 0;
  // Packs the colour with the first component in the lowest byte, the order MirrorColour unpacked.
  // The word is unsigned, so a set top byte still gives a positive number.
  for (int c = 0; c < 4; ++c) word |= (uint32_t(l.colour[index][c] * 255.0f) & 0xFF) << (8 * c);
  Graphics_ReturnRealArray(result, 7, double(l.enabled[index]), double(l.type[index]), double(v[0]),
                           double(v[1]), double(v[2]), double(v[3]), double(word));
}

// ---- GPU states ----

// Any number (NaN and the infinities too) as script numbers become integers: truncated,
// its low 32 bits kept.
uint32_t Bits32(double d) {
  // For example -1 becomes 0xFFFFFFFF and 4294967301 becomes 5.
  return uint32_t(Double_TruncInt64(d));
}

uint32_t ArgU(RValue* args, int i) {
  return Bits32(VXGetReal(args, i));
}

// These short wrappers send the state built-ins through g_States, so Push and Pop cover whatever
// scripts change.
void SetRS(int id, uint32_t v) {
  g_States.SetRenderState(id, v);
}

void SetRSFloat(int id, float v) {
  g_States.SetRenderStateFloat(id, v);
}

uint32_t RS(int id) {
  return g_States.GetRenderState(id);
}

// Every setter answers -1.
#define GPU_SET_RENDER(fn, id, message, conversion) \
  KV_BUILTIN(fn) {                                  \
    result = -1.0;                                  \
    if (argc != 1) VM_ThrowError("%s", message);    \
    SetRS(id, conversion);                          \
  }

// The conversion is pasted in after the argument count test, so args[0] is not read when it is
// absent. This state keeps the integer as given: 2 is stored as 2, and the getter reports any
// non-zero value as 1.
GPU_SET_RENDER(F_GpuSetBlendEnable, kRS_AlphaBlendEnable,
               "gpu_set_blendenable() - wrong number of parameters (takes a single true\false "
               "parameter)",
               uint32_t(VXGetInt32(args, 0)))
GPU_SET_RENDER(F_GpuSetZTestEnable, kRS_ZEnable,
               "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false "
               "parameter)",
               uint32_t(VXGetInt32(args, 0)))
GPU_SET_RENDER(F_GpuSetZFunc, kRS_ZFunc, "gpu_set_zfunc() - should be passed a single parameter",
               uint32_t(VXGetInt32(args, 0)))
GPU_SET_RENDER(F_GpuSetZWriteEnable, kRS_ZWriteEnable,
               "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false "
               "parameter)",
               VXGetBool(args, 0) ? 1u : 0u)
GPU_SET_RENDER(F_GpuSetCullMode, kRS_CullMode,
               "gpu_set_cullmode() - should be passed a single parameter", ArgU(args, 0))
GPU_SET_RENDER(F_GpuSetAlphaTestEnable, kRS_AlphaTestEnable,
               "gpu_set_alphatestenable() - wrong number of parameters (takes a single "
               "true\false parameter)",
               VXGetBool(args, 0) ? 1u : 0u)
GPU_SET_RENDER(F_GpuSetAlphaTestRef, kRS_AlphaRef,
               "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value "
               "(0-255) parameter)",
               uint32_t(VXGetInt32(args, 0)))

void SetBlendFactors(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha,
                     uint32_t separate) {
  // All five states are written each time, so a change from separate alpha factors back to shared
  // ones leaves nothing of the earlier setting behind.
  SetRS(kRS_SrcBlend, src);
  SetRS(kRS_DestBlend, dest);
  SetRS(kRS_SrcBlendAlpha, srcAlpha);
  SetRS(kRS_DestBlendAlpha, destAlpha);
  SetRS(kRS_SeparateAlphaBlend, separate);
}

// The blend-mode presets: src, dest (the alpha factors are the same).
const uint32_t kBlendModes[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};

KV_BUILTIN(F_GpuSetBlendMode) {
  result = -1.0;
  if (argc != 1) VM_ThrowError("gpu_set_blendmode() - should be passed a single parameter");
  int mode = VXGetInt32(args, 0);
  // An unknown mode falls back to mode 0 instead of raising an error.
  if (mode < 0 || mode > 3) mode = 0;
  // The alpha factors repeat the colour factors. Mode 1, for instance, stores 5 and 2 in both
  // pairs, and CurrentBlendMode relies on the pairs being equal.
  SetBlendFactors(kBlendModes[mode][0], kBlendModes[mode][1], kBlendModes[mode][0],
                  kBlendModes[mode][1], 0);
}

// Arguments given one by one or as one array of at least n: false when neither fits.
bool ReadValues(int argc, RValue* args, int n, double* out, bool* wasArray) {
  *wasArray = false;
  // An array is recognised just when it is the sole argument. Elements past the first n are
  // ignored, whereas separate arguments must number exactly n.
  if (argc == 1 && IsArray(args[0])) {
    *wasArray = true;
    if (Array_Length(args[0].arr) < n) return false;
    for (int i = 0; i < n; ++i) out[i] = ElementReal(args[0], i);
    return true;
  }
  if (argc != n) return false;
  for (int i = 0; i < n; ++i) out[i] = VXGetReal(args, i);
  return true;
}

void ReadValuesOrThrow(int argc, RValue* args, int n, double* out, const char* countMessage,
                       const char* arrayMessage) {
  // wasArray tells which form the script tried, so the error speaks of the array's size or of the
  // argument count as fits.
  bool wasArray;
  if (!ReadValues(argc, args, n, out, &wasArray))
    VM_ThrowError("%s", wasArray ? arrayMessage : countMessage);
}

KV_BUILTIN(F_GpuSetBlendModeExt) {
  result = -1.0;
  double v[2];
  ReadValuesOrThrow(argc, args, 2, v, "gpu_set_blendmode_ext() - should be passed two parameters",
                    "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
  const uint32_t src = Bits32(v[0]), dest = Bits32(v[1]);
  // Copying the colour factors to alpha lets gpu_get_blendmode recognise a preset that was set by
  // its raw factors.
  SetBlendFactors(src, dest, src, dest, 0);
}

KV_BUILTIN(F_GpuSetBlendModeExtSepAlpha) {
  result = -1.0;
  double v[4];
  ReadValuesOrThrow(argc, args, 4, v,
                    "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                    "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
  // The final 1 turns on separate alpha blending, so the last two factors count on their own.
  SetBlendFactors(Bits32(v[0]), Bits32(v[1]), Bits32(v[2]), Bits32(v[3]), 1);
}

KV_BUILTIN(F_GpuSetColourWriteEnable) {
  result = -1.0;
  double v[4];
  ReadValuesOrThrow(argc, args, 4, v,
                    "gpu_set_colourwriteenable() - should be passed four parameters",
                    "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
  // One bit per argument in the order given: (1, 1, 1, 0) gives 7. Any non-zero number counts as
  // true.
  SetRS(kRS_ColourWriteEnable, (v[0] != 0 ? 1u : 0u) | (v[1] != 0 ? 2u : 0u) |
                                   (v[2] != 0 ? 4u : 0u) | (v[3] != 0 ? 8u : 0u));
}

KV_BUILTIN(F_GpuSetFog) {
  result = -1.0;
  double v[4];
  ReadValuesOrThrow(argc, args, 4, v,
                    "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, "
                    "start, end))",
                    "gpu_set_fog() - invalid array (must be 4 values)");
  // All four values are required even to switch fog off, but then the colour, start and end keep
  // what they had.
  const uint32_t enable = Bits32(v[0]);
  SetRS(kRS_FogEnable, enable);
  if (enable != 0) {
    // The script's top byte is dropped and replaced by 0xFF, so gpu_get_fog later returns black as
    // 4278190080.
    SetRS(kRS_FogColour, (Bits32(v[1]) & 0xFFFFFFu) | 0xFF000000u);
    SetRSFloat(kRS_FogStart, float(v[2]));
    SetRSFloat(kRS_FogEnd, float(v[3]));
  }
}

// Sampler setters over all stages or one stage (_ext); a stage of 8 or more does nothing.
void SetSamplerAll(int id, uint32_t v) {
  // A setter without _ext overwrites what the _ext form chose for single stages.
  for (int s = 0; s < kSamplerStageCount; ++s) g_States.SetSamplerState(s, id, v);
}

bool ExtStage(RValue* args, int* stage) {
  *stage = VXGetInt32(args, 0);
  // Negative stages are refused as well. Callers return quietly in that case, with their preset
  // result and no script error.
  return *stage >= 0 && *stage < kSamplerStageCount;
}

KV_BUILTIN(F_GpuSetTexFilter) {
  result = -1.0;
  if (argc != 1) VM_ThrowError("gpu_set_texfilter() - should be passed a single parameter");
  const uint32_t v = VXGetBool(args, 0) ? 1u : 0u;
  // Both filters are set together, which is why the getter can look at the magnification filter
  // alone.
  SetSamplerAll(kSS_MagFilter, v);
  SetSamplerAll(kSS_MinFilter, v);
}

KV_BUILTIN(F_GpuSetTexFilterExt) {
  result = -1.0;
  if (argc != 2)
    VM_ThrowError(
        "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)");
  int stage;
  if (!ExtStage(args, &stage)) return;
  const uint32_t v = VXGetBool(args, 1) ? 1u : 0u;
  g_States.SetSamplerState(stage, kSS_MagFilter, v);
  g_States.SetSamplerState(stage, kSS_MinFilter, v);
}

KV_BUILTIN(F_GpuSetTexRepeat) {
  result = -1.0;
  if (argc != 1) VM_ThrowError("gpu_set_texrepeat() - should be passed a single parameter");
  // The stored value is the reverse of the argument: 0 stands for repeat on and 1 for repeat off.
  // The getter turns it round again.
  const uint32_t v = VXGetBool(args, 0) ? 0u : 1u;
  SetSamplerAll(kSS_AddressU, v);
  SetSamplerAll(kSS_AddressV, v);
}

KV_BUILTIN(F_GpuSetTexRepeatExt) {
  result = -1.0;
  if (argc != 2)
    VM_ThrowError(
        "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)");
  int stage;
  if (!ExtStage(args, &stage)) return;
  const uint32_t v = VXGetBool(args, 1) ? 0u : 1u;
  g_States.SetSamplerState(stage, kSS_AddressU, v);
  g_States.SetSamplerState(stage, kSS_AddressV, v);
}

// Float states are stored as their bit pattern in a 32-bit word: 1.0 becomes 0x3F800000. An
// ordinary conversion to integer would lose the fraction; memcpy copies the bits without breaking
// aliasing rules.
uint32_t FloatArgBits(RValue* args, int i) {
  const float f = float(VXGetReal(args, i));
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Tests the number before it is truncated, so 16.5 is refused, and NaN fails both comparisons. A
// refusal prints a console line and leaves the state unchanged, without a script error.
bool AnisoInRange(RValue* args, int i) {
  const double v = VXGetReal(args, i);
  if (v >= 1.0 && v <= 16.0) return true;
  DebugConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
  return false;
}

// Makes the all-stages setter and its _ext twin from one value expression. That expression must
// name its argument as kArg, which is 0 in the first and 1 in the second, where the stage comes
// first. The anisotropy test applies to just the one id.
#define GPU_SET_SAMPLER(fn, fnExt, id, msg, msgExt, value)       \
  KV_BUILTIN(fn) {                                               \
    result = -1.0;                                               \
    if (argc != 1) VM_ThrowError("%s", msg);                     \
    constexpr int kArg = 0;                                      \
    (void)kArg;                                                  \
    if (id == kSS_MaxAniso && !AnisoInRange(args, kArg)) return; \
    SetSamplerAll(id, value);                                    \
  }                                                              \
  KV_BUILTIN(fnExt) {                                            \
    result = -1.0;                                               \
    if (argc != 2) VM_ThrowError("%s", msgExt);                  \
    int stage;                                                   \
    if (!ExtStage(args, &stage)) return;                         \
    constexpr int kArg = 1;                                      \
    (void)kArg;                                                  \
    if (id == kSS_MaxAniso && !AnisoInRange(args, kArg)) return; \
    g_States.SetSamplerState(stage, id, value);                  \
  }

// The bias and the mip limits below go in as float bits, the others as integers. Each getter must
// read with the matching form, or it would show a bit pattern as a number.
GPU_SET_SAMPLER(
    F_GpuSetTexMipFilter, F_GpuSetTexMipFilterExt, kSS_MipFilter,
    "gpu_set_texmipfilter() - should be passed a single parameter",
    "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)",
    uint32_t(VXGetInt32(args, kArg)))
GPU_SET_SAMPLER(F_GpuSetTexMipBias, F_GpuSetTexMipBiasExt, kSS_MipBias,
                "gpu_set_texmipbias() - should be passed a single parameter",
                "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)",
                FloatArgBits(args, kArg))
GPU_SET_SAMPLER(
    F_GpuSetTexMinMip, F_GpuSetTexMinMipExt, kSS_MinMip,
    "gpu_set_texminmip() - should be passed a single parameter",
    "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)",
    FloatArgBits(args, kArg))
GPU_SET_SAMPLER(
    F_GpuSetTexMaxMip, F_GpuSetTexMaxMipExt, kSS_MaxMip,
    "gpu_set_texmaxmip() - should be passed a single parameter",
    "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)",
    FloatArgBits(args, kArg))
GPU_SET_SAMPLER(
    F_GpuSetTexMaxAniso, F_GpuSetTexMaxAnisoExt, kSS_MaxAniso,
    "gpu_set_texmaxaniso() - should be passed a single parameter",
    "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)",
    uint32_t(VXGetInt32(args, kArg)))
GPU_SET_SAMPLER(
    F_GpuSetTexMipEnable, F_GpuSetTexMipEnableExt, kSS_MipEnable,
    "gpu_set_texmipenable() - should be passed a single parameter",
    "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)",
    uint32_t(VXGetInt32(args, kArg)))

// Getters without arguments.
#define GPU_GET_RENDER(fn, msg, expr, preset) \
  KV_BUILTIN(fn) {                            \
    result = preset;                          \
    if (argc != 0) VM_ThrowError("%s", msg);  \
    result = expr;                            \
  }

GPU_GET_RENDER(F_GpuGetBlendEnable, "gpu_get_blendenable() - shouldn't take any arguments",
               RS(kRS_AlphaBlendEnable) != 0 ? 1.0 : 0.0, 0.0)
GPU_GET_RENDER(F_GpuGetZTestEnable, "gpu_get_ztestenable() - shouldn't take any arguments",
               RS(kRS_ZEnable) != 0 ? 1.0 : 0.0, 0.0)
GPU_GET_RENDER(F_GpuGetZWriteEnable, "gpu_get_zwriteenable() - shouldn't take any arguments",
               RS(kRS_ZWriteEnable) != 0 ? 1.0 : 0.0, 0.0)
GPU_GET_RENDER(F_GpuGetAlphaTestEnable, "gpu_get_alphatestenable() - shouldn't take any arguments",
               RS(kRS_AlphaTestEnable) != 0 ? 1.0 : 0.0, 0.0)
GPU_GET_RENDER(F_GpuGetZFunc, "gpu_get_zfunc() - shouldn't take any arguments",
               double(RS(kRS_ZFunc)), 0.0)
GPU_GET_RENDER(F_GpuGetCullMode, "gpu_get_cullmode() - shouldn't take any arguments",
               double(RS(kRS_CullMode)), 0.0)
GPU_GET_RENDER(F_GpuGetAlphaTestRef, "gpu_get_alphatestref() - shouldn't take any arguments",
               double(RS(kRS_AlphaRef)), 0.0)
GPU_GET_RENDER(F_GpuGetBlendModeSrc, "gpu_get_blendmode_src() - shouldn't take any arguments",
               double(RS(kRS_SrcBlend)), 0.0)
GPU_GET_RENDER(F_GpuGetBlendModeDest, "gpu_get_blendmode_dest() - shouldn't take any arguments",
               double(RS(kRS_DestBlend)), 0.0)
GPU_GET_RENDER(F_GpuGetBlendModeSrcAlpha,
               "gpu_get_blendmode_srcalpha() - shouldn't take any arguments",
               double(RS(kRS_SrcBlendAlpha)), 0.0)
GPU_GET_RENDER(F_GpuGetBlendModeDestAlpha,
               "gpu_get_blendmode_destalpha() - shouldn't take any arguments",
               double(RS(kRS_DestBlendAlpha)), 0.0)

double CurrentBlendMode() {
  // Turns the stored factors back into a preset number: 5 and 2 in both pairs give 1.
  const uint32_t src = RS(kRS_SrcBlend), dest = RS(kRS_DestBlend);
  // Differing alpha factors cannot come from a preset, so the answer is -1, as for a pair that
  // matches no row.
  if (src != RS(kRS_SrcBlendAlpha) || dest != RS(kRS_DestBlendAlpha)) return -1.0;
  // Mode 0 is tried first, so the first row that matches answers.
  const int order[4] = {0, 1, 2, 3};
  for (int mode : order)
    if (kBlendModes[mode][0] == src && kBlendModes[mode][1] == dest) return double(mode);
  return -1.0;
}

GPU_GET_RENDER(F_GpuGetBlendMode, "gpu_get_blendmode() - shouldn't take any arguments",
               CurrentBlendMode(), -1.0)

KV_BUILTIN(F_GpuGetBlendModeExt) {
  result = -1.0;
  if (argc != 0) VM_ThrowError("gpu_get_blendmode_ext() - shouldn't take any arguments");
  // Reports the colour pair alone; the alpha factors need the _sepalpha form.
  Graphics_ReturnRealArray(result, 2, double(RS(kRS_SrcBlend)), double(RS(kRS_DestBlend)));
}

KV_BUILTIN(F_GpuGetBlendModeExtSepAlpha) {
  result = -1.0;
  if (argc != 0) VM_ThrowError("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
  Graphics_ReturnRealArray(result, 4, double(RS(kRS_SrcBlend)), double(RS(kRS_DestBlend)),
                           double(RS(kRS_SrcBlendAlpha)), double(RS(kRS_DestBlendAlpha)));
}

KV_BUILTIN(F_GpuGetColourWriteEnable) {
  result = 0.0;
  if (argc != 0) VM_ThrowError("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
  // Undoes the packing of the setter: a mask of 7 returns [1, 1, 1, 0].
  const uint32_t mask = RS(kRS_ColourWriteEnable);
  Graphics_ReturnRealArray(result, 4, double(mask & 1), double((mask >> 1) & 1),
                           double((mask >> 2) & 1), double((mask >> 3) & 1));
}

KV_BUILTIN(F_GpuGetFog) {
  // Start and end are read as floats because the setter stored them through SetRSFloat.
  Graphics_ReturnRealArray(result, 4, RS(kRS_FogEnable) != 0 ? 1.0 : 0.0, double(RS(kRS_FogColour)),
                           double(g_States.GetRenderStateFloat(kRS_FogStart)),
                           double(g_States.GetRenderStateFloat(kRS_FogEnd)));
}

// For the states written as float bits; SamplerAsUnsigned is for those written as integers.
double SamplerAsFloat(int stage, int id) {
  return double(g_States.GetSamplerStateFloat(stage, id));
}

double SamplerAsUnsigned(int stage, int id) {
  return double(g_States.GetSamplerState(stage, id));
}

// The expression refers to a variable called stage, which both generated functions define: the
// plain form fixes it at 0, the _ext form reads it from the script. After _ext setters the plain
// getter therefore speaks for stage 0 and not for all. A stage out of range returns the preset.
#define GPU_GET_SAMPLER(fn, fnExt, msg, msgExt, expr, preset) \
  KV_BUILTIN(fn) {                                            \
    result = preset;                                          \
    if (argc != 0) VM_ThrowError("%s", msg);                  \
    constexpr int stage = 0;                                  \
    result = expr;                                            \
  }                                                           \
  KV_BUILTIN(fnExt) {                                         \
    result = preset;                                          \
    if (argc != 1) VM_ThrowError("%s", msgExt);               \
    int stage;                                                \
    if (!ExtStage(args, &stage)) return;                      \
    result = expr;                                            \
  }

// Filter and repeat answer 0 for a bad stage, which looks the same as off. The sampler getters
// below them answer -1 instead.
GPU_GET_SAMPLER(F_GpuGetTexFilter, F_GpuGetTexFilterExt,
                "gpu_get_texfilter() - shouldn't take any arguments",
                "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index",
                g_States.GetSamplerState(stage, kSS_MagFilter) == 1 ? 1.0 : 0.0, 0.0)
GPU_GET_SAMPLER(F_GpuGetTexRepeat, F_GpuGetTexRepeatExt,
                "gpu_get_texrepeat() - shouldn't take any arguments",
                "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index",
                g_States.GetSamplerState(stage, kSS_AddressU) == 0 ? 1.0 : 0.0, 0.0)
GPU_GET_SAMPLER(
    F_GpuGetTexMipFilter, F_GpuGetTexMipFilterExt,
    "gpu_get_texmipfilter() - shouldn't take any arguments",
    "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index",
    SamplerAsUnsigned(stage, kSS_MipFilter), -1.0)
GPU_GET_SAMPLER(F_GpuGetTexMaxAniso, F_GpuGetTexMaxAnisoExt,
                "gpu_get_texmaxaniso() - shouldn't take any parameters",
                "gpu_get_texmaxaniso_ext() - should take stage index",
                SamplerAsUnsigned(stage, kSS_MaxAniso), -1.0)
GPU_GET_SAMPLER(F_GpuGetTexMipEnable, F_GpuGetTexMipEnableExt,
                "gpu_get_texmipenable() - shouldn't take any parameters",
                "gpu_get_texmipenable_ext() - should take stage index",
                SamplerAsUnsigned(stage, kSS_MipEnable), -1.0)
GPU_GET_SAMPLER(
    F_GpuGetTexMipBias, F_GpuGetTexMipBiasExt,
    "gpu_get_texmipbias() - shouldn't take any parameters",
    "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index",
    SamplerAsFloat(stage, kSS_MipBias), -1.0)
GPU_GET_SAMPLER(F_GpuGetTexMinMip, F_GpuGetTexMinMipExt,
                "gpu_get_texminmip() - shouldn't take any parameters",
                "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index",
                SamplerAsFloat(stage, kSS_MinMip), -1.0)
GPU_GET_SAMPLER(F_GpuGetTexMaxMip, F_GpuGetTexMaxMipExt,
                "gpu_get_texmaxmip() - shouldn't take any parameters",
                "gpu_get_texmaxmip_ext() - should take stage index",
                SamplerAsFloat(stage, kSS_MaxMip), -1.0)

KV_BUILTIN(F_GpuPushState) {
  // Saves the whole state set, so a script can change states freely and undo the changes with
  // gpu_pop_state. RestoreGpuState uses the same stack, so pushes and pops should be balanced.
  g_States.Push();
}

KV_BUILTIN(F_GpuPopState) {
  g_States.Pop();
}

// The state names of gpu_get_state and gpu_set_state.
struct RenderKey {
  const char* key;
  // The number g_States knows the state by. The tables hold it as a literal, so it must be kept in
  // step with the named ids used by the setters above.
  int id;
  // Tells whether the 32 stored bits are a float pattern or an integer. A wrong flag would garble
  // the value in both directions.
  bool isFloat;
};
// These keys are matched whole, while the sampler keys below take a stage number at the end. No
// sampler key is the beginning of another, so the order of the rows does not affect matching.
const RenderKey kRenderKeys[] = {
    {"blendenable", 12, false},    {"ztestenable", 1, false},     {"zfunc", 9, false},
    {"zwriteenable", 4, false},    {"fogenable", 13, false},      {"fogcolor", 15, false},
    {"fogstart", 17, true},        {"fogend", 18, true},          {"cullmode", 8, false},
    {"srcblend", 6, false},        {"destblend", 7, false},       {"srcblendalpha", 34, false},
    {"destblendalpha", 35, false}, {"sepalphaenable", 33, false}, {"colorwriteenable", 24, false},
    {"alphatestenable", 5, false}, {"alphatestref", 10, false},   {"alphatestfunc", 11, false},
};
// The minimum mip level's key is spelled "mipmip": maps written here read back the same.
const RenderKey kSamplerKeys[] = {
    {"magfilter", 0, false}, {"minfilter", 1, false}, {"mipfilter", 4, false},
    {"addressu", 2, false},  {"addressv", 3, false},  {"mipmip", 5, true},
    {"maxmip", 6, true},     {"mipbias", 7, true},    {"maxaniso", 8, false},
    {"mipenable", 9, false},
};

// The inverse of StateBits: bits 0x3F800000 read as 1.0 with the flag set and as 1065353216
// without it.
double StateValue(uint32_t bits, bool isFloat) {
  if (!isFloat) return double(bits);
  float f;
  std::memcpy(&f, &bits, 4);
  return double(f);
}

// Converts a map value to the stored form. Values that are not numbers go through the general
// conversion first.
uint32_t StateBits(const RValue* value, bool isFloat) {
  const double d = value->Kind() == KIND_NUMBER ? value->val : RValue_ToReal(value);
  if (!isFloat) return Bits32(d);
  const float f = float(d);
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

KV_BUILTIN(F_GpuGetState) {
  // Held until the function returns, so the new map is filled completely before other holders of
  // the lock can reach it.
  DsMutexHold hold;
  // Each call makes a new map and hands its index to the script; nothing here destroys it, so that
  // is left to the script.
  const int32_t index = DsMap_Create();
  CDS_Map* map = DsMap_Get(index);
  for (const RenderKey& k : kRenderKeys)
    map->AddKeyValue(k.key, StateValue(g_States.GetRenderState(k.id), k.isFloat));
  for (const RenderKey& k : kSamplerKeys)
    for (int stage = 0; stage < kSamplerStageCount; ++stage) {
      char key[32];
      // Sampler states get one entry per stage, such as "addressu0" and "addressu1".
      // ApplyStateEntry takes these names apart again.
      std::snprintf(key, sizeof key, "%s%d", k.key, stage);
      map->AddKeyValue(key, StateValue(g_States.GetSamplerState(stage, k.id), k.isFloat));
    }
  result = double(index);
}

void ApplyStateEntry(const char* key, const RValue* value) {
  // Render states are tried first and need an exact match. A key that fits neither table is
  // skipped without an error, so a map may hold other entries.
  for (const RenderKey& k : kRenderKeys)
    if (std::strcmp(key, k.key) == 0) {
      g_States.SetRenderState(k.id, StateBits(value, k.isFloat));
      return;
    }
  for (const RenderKey& k : kSamplerKeys) {
    const size_t n = std::strlen(k.key);
    // Compares just the name part. For "mipbias3" the first 7 characters match and "3" is left as
    // the stage.
    if (std::strncmp(key, k.key, n) != 0) continue;
    const char* digits = key + n;
    // strtol would accept leading spaces or a sign, so the first character must be a digit. This
    // also refuses a key with no stage at all.
    if (*digits < '0' || *digits > '9') return;
    char* end = nullptr;
    const long stage = std::strtol(digits, &end, 10);
    // Trailing characters and stages past the last one are refused: "addressu1x" and "addressu12"
    // change nothing.
    if (*end != '\0' || stage < 0 || stage >= kSamplerStageCount) return;
    g_States.SetSamplerState(int(stage), k.id, StateBits(value, k.isFloat));
    return;
  }
}

KV_BUILTIN(F_GpuSetState) {
  result = -1.0;
  if (argc != 1) VM_ThrowError("gpu_set_state() - wrong number of arguments - should take ds_map");
  // Taken before the map is looked up and kept during the walk, so the nodes stay put while they
  // are read.
  DsMutexHold hold;
  CDS_Map* map = DsMap_Get(VXGetInt32(args, 0));
  if (!map) VM_ThrowError("gpu_set_state() - ds_map index is invalid");
  // States are applied one at a time as the map yields them, and a state the map does not mention
  // keeps its value. A map from gpu_get_state names all the states in both tables, so it restores
  // them together.
  for (CDS_Map::Node* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const DsMapElement* e = n->value;
    // Entries without a value or with a key that is not a string cannot name a state and are
    // passed over.
    if (!e || e->key.Kind() != KIND_STRING) continue;
    const char* key = RValue_GetString(&e->key);
    if (key) ApplyStateEntry(key, &e->value);
  }
}

// ---- Flushing ----

KV_BUILTIN(F_DrawFlush) {
  result = 0.0;
  // Sends the batched vertices out now instead of waiting for a state change or the end of the
  // batch.
  GR_VertexBuilder_Flush();
}

KV_BUILTIN(F_DrawTextureFlush) {
  result = 0.0;
  // Batched vertices may still use the textures about to be flushed, so they have to be drawn
  // first.
  GR_VertexBuilder_Flush();
  GR_D3D_FlushAllTextures(false);
  // The trace line needs all three conditions; the last one keeps an unfilled hook from being
  // called.
  if (g_NewerRuntime && g_GameHeader.debugByte == 0 && g_FrameHooks.DebugOutputLine)
    g_FrameHooks.DebugOutputLine(4, "Flushed all textures");
}

struct Entry {
  const char* name;
  TBuiltinRoutine routine;
  // The argument count given to Function_Add. The entries with -1 take either separate values or
  // one array, and their routines check the count through ReadValuesOrThrow.
  int argc;
};

void AddAll(const Entry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i)
    Function_Add(entries[i].name, entries[i].routine, entries[i].argc);
}

// Registered for both runtime generations, unlike the table below.
const Entry kMatrixBuiltins[] = {
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_build_lookat", F_MatrixBuildLookAt, 9},
    {"matrix_build_projection_ortho", F_MatrixBuildOrtho, 4},
    {"matrix_build_projection_perspective", F_MatrixBuildPerspective, 4},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildPerspectiveFov, 4},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"matrix_transform_vertex", F_MatrixTransformVertex, 4},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"draw_flush", F_DrawFlush, 0},
};

// Several names are spelling variants of one built-in, such as gpu_set_texfilter and
// gpu_set_tex_filter. They share a routine, so a change to it affects both names.
const Entry kNewerBuiltins[] = {
    {"matrix_stack_push", F_MatrixStackPush, 0},
    {"matrix_stack_pop", F_MatrixStackPop, 0},
    {"matrix_stack_set", F_MatrixStackSet, 1},
    {"matrix_stack_clear", F_MatrixStackClear, 0},
    {"matrix_stack_top", F_MatrixStackTop, 0},
    {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0},
    {"gpu_set_blendenable", F_GpuSetBlendEnable, 1},
    {"gpu_set_ztestenable", F_GpuSetZTestEnable, 1},
    {"gpu_set_zfunc", F_GpuSetZFunc, 1},
    {"gpu_set_zwriteenable", F_GpuSetZWriteEnable, 1},
    {"gpu_set_cullmode", F_GpuSetCullMode, 1},
    {"gpu_set_alphatestenable", F_GpuSetAlphaTestEnable, 1},
    {"gpu_set_alphatestref", F_GpuSetAlphaTestRef, 1},
    {"gpu_set_blendmode", F_GpuSetBlendMode, 1},
    {"gpu_set_blendmode_ext", F_GpuSetBlendModeExt, -1},
    {"gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendModeExtSepAlpha, -1},
    {"gpu_set_colorwriteenable", F_GpuSetColourWriteEnable, -1},
    {"gpu_set_colourwriteenable", F_GpuSetColourWriteEnable, -1},
    {"gpu_set_fog", F_GpuSetFog, -1},
    {"gpu_set_texfilter", F_GpuSetTexFilter, 1},
    {"gpu_set_tex_filter", F_GpuSetTexFilter, 1},
    {"gpu_set_texfilter_ext", F_GpuSetTexFilterExt, 2},
    {"gpu_set_tex_filter_ext", F_GpuSetTexFilterExt, 2},
    {"gpu_set_texrepeat", F_GpuSetTexRepeat, 1},
    {"gpu_set_tex_repeat", F_GpuSetTexRepeat, 1},
    {"gpu_set_texrepeat_ext", F_GpuSetTexRepeatExt, 2},
    {"gpu_set_tex_repeat_ext", F_GpuSetTexRepeatExt, 2},
    {"gpu_set_tex_mip_filter", F_GpuSetTexMipFilter, 1},
    {"gpu_set_tex_mip_filter_ext", F_GpuSetTexMipFilterExt, 2},
    {"gpu_set_tex_mip_bias", F_GpuSetTexMipBias, 1},
    {"gpu_set_tex_mip_bias_ext", F_GpuSetTexMipBiasExt, 2},
    {"gpu_set_tex_min_mip", F_GpuSetTexMinMip, 1},
    {"gpu_set_tex_min_mip_ext", F_GpuSetTexMinMipExt, 2},
    {"gpu_set_tex_max_mip", F_GpuSetTexMaxMip, 1},
    {"gpu_set_tex_max_mip_ext", F_GpuSetTexMaxMipExt, 2},
    {"gpu_set_tex_max_aniso", F_GpuSetTexMaxAniso, 1},
    {"gpu_set_tex_max_aniso_ext", F_GpuSetTexMaxAnisoExt, 2},
    {"gpu_set_tex_mip_enable", F_GpuSetTexMipEnable, 1},
    {"gpu_set_tex_mip_enable_ext", F_GpuSetTexMipEnableExt, 2},
    {"gpu_get_blendenable", F_GpuGetBlendEnable, 0},
    {"gpu_get_ztestenable", F_GpuGetZTestEnable, 0},
    {"gpu_get_zfunc", F_GpuGetZFunc, 0},
    {"gpu_get_zwriteenable", F_GpuGetZWriteEnable, 0},
    {"gpu_get_cullmode", F_GpuGetCullMode, 0},
    {"gpu_get_alphatestenable", F_GpuGetAlphaTestEnable, 0},
    {"gpu_get_alphatestref", F_GpuGetAlphaTestRef, 0},
    {"gpu_get_blendmode", F_GpuGetBlendMode, 0},
    {"gpu_get_blendmode_ext", F_GpuGetBlendModeExt, 0},
    {"gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendModeExtSepAlpha, 0},
    {"gpu_get_blendmode_src", F_GpuGetBlendModeSrc, 0},
    {"gpu_get_blendmode_dest", F_GpuGetBlendModeDest, 0},
    {"gpu_get_blendmode_srcalpha", F_GpuGetBlendModeSrcAlpha, 0},
    {"gpu_get_blendmode_destalpha", F_GpuGetBlendModeDestAlpha, 0},
    {"gpu_get_colorwriteenable", F_GpuGetColourWriteEnable, 0},
    {"gpu_get_colourwriteenable", F_GpuGetColourWriteEnable, 0},
    {"gpu_get_fog", F_GpuGetFog, 0},
    {"gpu_get_texfilter", F_GpuGetTexFilter, 0},
    {"gpu_get_tex_filter", F_GpuGetTexFilter, 0},
    {"gpu_get_texfilter_ext", F_GpuGetTexFilterExt, 1},
    {"gpu_get_tex_filter_ext", F_GpuGetTexFilterExt, 1},
    {"gpu_get_texrepeat", F_GpuGetTexRepeat, 0},
    {"gpu_get_tex_repeat", F_GpuGetTexRepeat, 0},
    {"gpu_get_texrepeat_ext", F_GpuGetTexRepeatExt, 1},
    {"gpu_get_tex_repeat_ext", F_GpuGetTexRepeatExt, 1},
    {"gpu_get_tex_mip_filter", F_GpuGetTexMipFilter, 0},
    {"gpu_get_tex_mip_filter_ext", F_GpuGetTexMipFilterExt, 1},
    {"gpu_get_tex_max_aniso", F_GpuGetTexMaxAniso, 0},
    {"gpu_get_tex_max_aniso_ext", F_GpuGetTexMaxAnisoExt, 1},
    {"gpu_get_tex_mip_enable", F_GpuGetTexMipEnable, 0},
    {"gpu_get_tex_mip_enable_ext", F_GpuGetTexMipEnableExt, 1},
    {"gpu_get_tex_mip_bias", F_GpuGetTexMipBias, 0},
    {"gpu_get_tex_mip_bias_ext", F_GpuGetTexMipBiasExt, 1},
    {"gpu_get_tex_min_mip", F_GpuGetTexMinMip, 0},
    {"gpu_get_tex_min_mip_ext", F_GpuGetTexMinMipExt, 1},
    {"gpu_get_tex_max_mip", F_GpuGetTexMaxMip, 0},
    {"gpu_get_tex_max_mip_ext", F_GpuGetTexMaxMipExt, 1},
    {"gpu_push_state", F_GpuPushState, 0},
    {"gpu_pop_state", F_GpuPopState, 0},
    {"gpu_get_state", F_GpuGetState, 0},
    {"gpu_set_state", F_GpuSetState, 1},
    {"draw_light_define_direction", F_DrawLightDefineDirection, 5},
    {"draw_light_define_point", F_DrawLightDefinePoint, 6},
    {"draw_light_enable", F_DrawLightEnable, 2},
    {"draw_light_define_ambient", F_DrawLightDefineAmbient, 1},
    {"draw_light_get_ambient", F_DrawLightGetAmbient, 0},
    {"draw_set_lighting", F_DrawSetLighting, 1},
    {"draw_get_lighting", F_DrawGetLighting, 0},
    {"draw_light_get", F_DrawLightGet, 1},
};

}  // namespace

void MatrixGpu_RegisterBuiltins() {
  AddAll(kMatrixBuiltins, sizeof kMatrixBuiltins / sizeof kMatrixBuiltins[0]);
  // The older runtime stops here: it gets neither the stack, state and light built-ins nor the two
  // settings that go with them.
  if (!g_NewerRuntime) return;
  // All bits set: full white with full alpha.
  g_DrawColour = 0xFFFFFFFFu;
  AddAll(kNewerBuiltins, sizeof kNewerBuiltins / sizeof kNewerBuiltins[0]);
  // g_stack begins as all zeros, not as an identity. Without this call the first push with a
  // matrix would multiply by zeros and give a zero matrix.
  StackClear();
}
