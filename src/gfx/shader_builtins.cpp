// The shader and texture-stage built-ins, and the entry points compiled game code calls
// for the most frequent shader operations.
#include <vector>

#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "gfx/d3d_textures.h"
#include "gfx/matrices.h"
#include "gfx/shaders.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "gfx/vertex_batch.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

namespace {

// A number argument or entry read in place; any other kind converts as everywhere.
inline double ArgumentReal(const RValue* v) {
  return v->Kind() == KIND_NUMBER ? v->val : RValue_ToReal(v);
}

// Vertices already queued belong to the uniform values in force until now, so they are drawn
// before a store can change them. The wanted shader is then applied, because the uniform setters
// write to the applied shader and would otherwise reach the previous one.
void FlushAndApply() {
  GR_VertexBuilder_Flush();
  if (Shader_Changed()) Shader_Apply();
}

// An index outside the loaded shaders raises an error, and so does -1. Shader_Set, by contrast,
// accepts -1 as no shader.
ShaderRecord* CheckedShader(RValue* args) {
  int index = VXGetInt32(args, 0);
  if (index < 0 || index >= Shader_GetCount()) VM_ThrowError("Illegal shader handle");
  return Shader_Get(index);
}

// The kind is masked before the comparison, and an array value with a null pointer is refused as
// well, so callers use the result without a check.
RefDynamicArrayOfRValue* ArrayArgument(RValue* args, int i) {
  if ((args[i].kind & KIND_MASK) != KIND_ARRAY || !args[i].arr)
    VM_ThrowError("Illegal argument type");
  return args[i].arr;
}

void F_ShaderSet(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = 0.0;
  Shader_Set(VXGetInt32(a, 0));
}

void F_ShaderGetName(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  int index = VXGetInt32(a, 0);
  if (index < 0 || index >= Shader_GetCount()) VM_ThrowError("Illegal shader index %d", index);
  RValue_CreateString(&r, Shader_GetName(index));
}

void F_ShaderReset(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = 0.0;
  Shader_Reset();
}

void F_ShaderCurrent(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // -1 stays the answer when no shader is wanted. What is reported is the wanted shader, which is
  // also the applied one once Shader_Apply has run.
  r = -1.0;
  ShaderRecord* w = Shader_GetWanted();
  if (w) r = double(w->index);
}

void F_ShaderGetUniform(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = -1.0;
  ShaderRecord* s = CheckedShader(a);
  r = double(GR_Shader_GetUniform(s, VXGetString(a, 1)));
}

void F_ShaderGetSamplerIndex(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = -1.0;
  ShaderRecord* s = CheckedShader(a);
  r = double(GR_Shader_GetSamplerIndex(s, VXGetString(a, 1)));
}

void F_ShaderSetUniformI(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = 0.0;
  Shader_SetUniformI(argc, a);
}

void F_ShaderSetUniformF(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  r = 0.0;
  Shader_SetUniformF(argc, a);
}

// The array argument's entries, converted, handed to `set` with the handle and their count
// (a whole number of `multiple`s of them); a few are converted on the stack.
template <typename T, typename Convert, typename Set>
void SetFromArrayArgument(RValue* a, int multiple, Convert convert, Set set) {
  RefDynamicArrayOfRValue* arr = ArrayArgument(a, 1);
  FlushAndApply();
  // The count is rounded down to whole groups: with a multiple of 16, 35 entries give 32 and the
  // last three are ignored, while 15 entries give 0 and raise the error below.
  const int n = Array_Length(arr) / multiple * multiple;
  if (n <= 0) VM_ThrowError("Illegal array count");
  constexpr int kOnStack = 64;
  T few[kOnStack];
  std::vector<T> many;
  T* values = few;
  // Up to 64 entries, enough for four matrices, need no heap allocation. The vector is declared
  // outside this block because `values` points into it until `set` has returned.
  if (n > kOnStack) {
    many.resize(size_t(n));
    values = many.data();
  }
  for (int i = 0; i < n; ++i) values[i] = convert(Array_Entry(arr, i));
  set(VXGetInt32(a, 0), n, values);
}

float RealEntry(RValue* v) {
  return float(ArgumentReal(v));
}

void F_ShaderSetUniformIArray(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = 0.0;
  SetFromArrayArgument<int32_t>(a, 1, RValue_ToInt32, GR_Shader_SetUniformIArray);
}

void F_ShaderSetUniformFArray(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = 0.0;
  SetFromArrayArgument<float>(a, 1, RealEntry, GR_Shader_SetUniformFArray);
}

void F_ShaderSetUniformMatrix(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = 0.0;
  FlushAndApply();
  // The handle is the sole argument; the value is the world matrix as it stands at this call, so a
  // later change of that matrix does not follow into the uniform.
  GR_Shader_SetUniformMatrix(VXGetInt32(a, 0), 1, g_Matrices[kMatrixWorld].m);
}

void F_ShaderSetUniformMatrixArray(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = 0.0;
  // The converted count is in floats and the setter wants matrices, so 32 floats become 2.
  SetFromArrayArgument<float>(a, 16, RealEntry, [](int32_t handle, int n, const float* values) {
    return GR_Shader_SetUniformMatrix(handle, n / 16, values);
  });
}

void F_ShaderIsCompiled(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = 0.0;
  ShaderRecord* s = CheckedShader(a);
  // Shader_Load leaves an error text on each record it could not compile, so a missing text means
  // that the device pair was made.
  r = s && !s->errorText ? 1.0 : 0.0;
}

void F_ShadersAreSupported(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = 0.0;
  r = 1.0;
}

void F_TextureSetStage(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = 0.0;
  // Queued vertices must be drawn with the textures bound so far, so the flush comes before the
  // stage changes.
  GR_VertexBuilder_Flush();
  int stage = VXGetInt32(a, 0);
  int32_t id = -1;
  switch (TextureHandle_Resolve(&a[1], &id)) {
    case TextureHandleKind::kTexture:
      GR_D3D_SetTexture(stage, GR_Texture_GetD3DTexture(id));
      break;
    case TextureHandleKind::kNone:
      GR_D3D_SetTexture(stage, nullptr);
      break;
    // The stage keeps its present texture here, unlike the kNone case, which unbinds it.
    case TextureHandleKind::kPageWithoutTexture:
      break;
  }
}

template <bool kWidth>
void F_TextureTexelSize(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // 1.0 is the answer when the handle gives no texture or the texture has no positive size.
  // Otherwise a width of 256 gives 1/256 = 0.00390625.
  r = 1.0;
  int32_t id = -1;
  if (TextureHandle_Resolve(&a[0], &id) != TextureHandleKind::kTexture) return;
  D3DTexture* t = GR_Texture_GetD3DTexture(id);
  if (!t) return;
  int size = kWidth ? t->width : t->height;
  if (size > 0) r = 1.0 / double(size);
}

}  // namespace

// Selects a shader by index, or none for -1, and applies it at once. No flush is needed here,
// since Shader_Apply flushes before it switches; choosing the shader already applied leaves the
// batch unbroken.
void Shader_Set(int index) {
  if (index == -1) {
    Shader_SetWanted(nullptr);
  } else {
    if (index < 0 || index >= Shader_GetCount()) VM_ThrowError("Illegal shader handle");
    Shader_SetWanted(Shader_Get(index));
  }
  if (Shader_Changed()) Shader_Apply();
}

void Shader_Reset() {
  GR_VertexBuilder_Flush();
  if (Shader_GetWanted()) Shader_SetWanted(nullptr);
  if (Shader_Changed()) Shader_Apply();
}

namespace {

template <bool kInteger>
void SetUniformFromArgs(int argc, RValue* args) {
  FlushAndApply();
  if (argc < 1) return;
  int32_t handle = RValue_ToInt32(&args[0]);
  // The first argument is the handle and at most four values follow it. With argc 3 two values are
  // stored; with argc 7 the last two are ignored.
  int n = std::min(argc - 1, 4);
  double v[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    v[i] = kInteger ? RValue_ToReal(&args[i + 1]) : ArgumentReal(&args[i + 1]);
    // Going through 64 bits keeps large values intact until GR_Shader_SetUniformI limits them:
    // 3000000000 arrives there whole and is stored as 2147483647.
    if (kInteger) v[i] = double(RValue_ToInt64(&args[i + 1]));
  }
  if (kInteger)
    GR_Shader_SetUniformI(handle, n, v[0], v[1], v[2], v[3]);
  else
    GR_Shader_SetUniformF(handle, n, float(v[0]), float(v[1]), float(v[2]), float(v[3]));
}

}  // namespace

void Shader_SetUniformF(int argc, RValue* args) {
  SetUniformFromArgs<false>(argc, args);
}

void Shader_SetUniformI(int argc, RValue* args) {
  SetUniformFromArgs<true>(argc, args);
}

void Shader_RegisterBuiltins() {
  Function_Add("shader_set", F_ShaderSet, 1);
  Function_Add("shader_get_name", F_ShaderGetName, 1);
  Function_Add("shader_reset", F_ShaderReset, 1);
  Function_Add("shader_current", F_ShaderCurrent, 0);
  Function_Add("shader_get_uniform", F_ShaderGetUniform, 2);
  Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2);
  // The two functions registered with -1 take a varying number of values, and their handlers read
  // argc; the other handlers ignore argc and index their arguments directly.
  Function_Add("shader_set_uniform_i", F_ShaderSetUniformI, -1);
  Function_Add("shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2);
  Function_Add("shader_set_uniform_f", F_ShaderSetUniformF, -1);
  Function_Add("shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2);
  Function_Add("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1);
  Function_Add("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2);
  Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1);
  Function_Add("shaders_are_supported", F_ShadersAreSupported, 0);
  Function_Add("texture_set_stage", F_TextureSetStage, 2);
  Function_Add("texture_get_texel_width", F_TextureTexelSize<true>, 1);
  Function_Add("texture_get_texel_height", F_TextureTexelSize<false>, 1);
}
