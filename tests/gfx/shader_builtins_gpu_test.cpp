// The shader and texture-stage built-ins called through the built-in table.
#include <gtest/gtest.h>

#include <vector>

#include "core/value_array.h"
#include "draw_target_fixture.h"
#include "gfx/quad_drawing.h"
#include "gfx/texture_handles.h"
#include "gfx/texture_records.h"
#include "support/builtin_call.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::ErrorOf;
using kvtest::Num;

// Under std140, kv_Matrices fills bytes 0 to 319, m 320 to 383, four 384 to 399 and whole 400 to
// 407, so the uniforms set below sit side by side in one block.
const char* kVs = R"(#version 330 core
layout(std140, row_major) uniform V { mat4 kv_Matrices[5]; mat4 m; vec4 four; ivec2 whole; };
layout(location = 0) in vec3 in_Position;
void main() { gl_Position = vec4(in_Position, 1.0) * kv_Matrices[4] * m + four * float(whole.x); }
)";
const char* kPs = R"(#version 330 core
uniform sampler2D kv_BaseTexture;
layout(location = 0) out vec4 o;
void main() { o = texture(kv_BaseTexture, vec2(0.0)); }
)";

// Builds a script array holding one real per value, resized first so that each entry exists before
// it is written. An empty list gives an array of length 0, which the array count check below
// depends on.
RValue Array(std::vector<double> values) {
  RValue a;
  RValue_MakeArray(&a);
  Array_Resize(a.arr, int64_t(values.size()));
  for (size_t i = 0; i < values.size(); ++i) *Array_Entry(a.arr, int32_t(i)) = values[i];
  return a;
}

class ShaderBuiltinsTest : public kvtest::DrawTargetTest {
 protected:
  void SetUp() override {
    DrawTargetTest::SetUp();
    kvtest::EnsureBuiltins("shader_set", Shader_RegisterBuiltins);
    // Both shaders share their sources and differ by name alone: index 0 is sh_a and index 1 is
    // sh_b. The file's bytes go into a member, so they last as long as the test object.
    ASSERT_TRUE(kvtest::LoadShaderChunk({{.name = "sh_a", .vertex = kVs, .pixel = kPs},
                                         {.name = "sh_b", .vertex = kVs, .pixel = kPs}},
                                        &file_));
  }
  void TearDown() override {
    DrawTargetTest::TearDown();
    Shader_FreeAll();
  }
  // Reads back the bytes held for a uniform of the applied shader, so a shader has to be set
  // first. No more than the uniform's own size is copied; the rest of the n floats stays 0.
  std::vector<float> Stored(const char* name, size_t n) {
    int32_t h = GR_Shader_GetUniform(Shader_GetApplied(), name);
    uint32_t size = 0;
    const uint8_t* p = GR_Shader_UniformData(Shader_GetApplied()->pair, h, &size);
    std::vector<float> out(n);
    if (p) std::memcpy(out.data(), p, std::min<size_t>(n * 4, size));
    return out;
  }
  std::vector<uint8_t> file_;
};

TEST_F(ShaderBuiltinsTest, SelectingAndResetting) {
  EXPECT_EQ(Num(CallBuiltin("shader_current", {})), -1);
  CallBuiltin("shader_set", {1.0});
  EXPECT_EQ(Num(CallBuiltin("shader_current", {})), 1);
  EXPECT_EQ(kvtest::Str(CallBuiltin("shader_get_name", {1.0})), "sh_b");
  CallBuiltin("shader_reset", {});
  EXPECT_EQ(Num(CallBuiltin("shader_current", {})), -1);
  // shader_set(-1) with nothing set changes nothing and draws nothing.
  FullQuad16(0xFF0000FF);
  // The quad is still waiting in the batch when this count is taken. Had shader_set(-1) flushed
  // it, the count would have risen before the explicit flush below.
  int before = g_BatchStats.drawCallsThisFrame;
  CallBuiltin("shader_set", {-1.0});
  EXPECT_EQ(g_BatchStats.drawCallsThisFrame, before);
  GR_VertexBuilder_Flush();
  EXPECT_EQ(g_BatchStats.drawCallsThisFrame, before + 1);
  EXPECT_EQ(Num(CallBuiltin("shader_is_compiled", {0.0})), 1);
  EXPECT_EQ(Num(CallBuiltin("shaders_are_supported", {})), 1);
  struct Bad {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  };
  // Two shaders are loaded, so only 0 and 1 are valid; 2 is the first index past the end and -3
  // lies below the range.
  const Bad bad[] = {{"shader_set", {5.0}, "Illegal shader handle"},
                     {"shader_get_name", {7.0}, "Illegal shader index 7"},
                     {"shader_get_uniform", {2.0, RValue()}, "Illegal shader handle"},
                     {"shader_is_compiled", {-3.0}, "Illegal shader handle"}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_NE(ErrorOf([&] { CallBuiltin(b.name, b.args); }).find(b.error), std::string::npos);
  }
  // A refused call must not leave a shader selected.
  EXPECT_EQ(Num(CallBuiltin("shader_current", {})), -1);
}

TEST_F(ShaderBuiltinsTest, UniformsFromScripts) {
  CallBuiltin("shader_set", {0.0});
  RValue name;
  RValue_SetString(&name, "four");
  double h = Num(CallBuiltin("shader_get_uniform", {0.0, name}));
  ASSERT_GE(h, 0);
  // Five numbers for a vec4: the first four are stored and the fifth is dropped.
  CallBuiltin("shader_set_uniform_f", {h, 1.0, 2.0, 3.0, 4.0, 5.0});
  EXPECT_EQ(Stored("four", 4), (std::vector<float>{1, 2, 3, 4}));
  RValue_SetString(&name, "whole");
  double w = Num(CallBuiltin("shader_get_uniform", {0.0, name}));
  // Reals are cut toward zero for an ivec2: 2.9 gives 2 and -2.9 gives -2, where rounding down
  // would give -3.
  CallBuiltin("shader_set_uniform_i", {w, 2.9, -2.9});
  // Stored hands back floats, but these 8 bytes are two int32 values, so their bits are copied
  // over unconverted.
  std::vector<float> raw = Stored("whole", 2);
  int32_t ints[2];
  std::memcpy(ints, raw.data(), 8);
  EXPECT_EQ(ints[0], 2);
  EXPECT_EQ(ints[1], -2);
  // 20 numbers set one matrix from the first 16.
  std::vector<double> twenty(20);
  for (int i = 0; i < 20; ++i) twenty[size_t(i)] = i;
  RValue_SetString(&name, "m");
  double m = Num(CallBuiltin("shader_get_uniform", {0.0, name}));
  CallBuiltin("shader_set_uniform_matrix_array", {m, Array(twenty)});
  std::vector<float> stored = Stored("m", 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(stored[size_t(i)], float(i));
  // A plain number in place of an array is refused for its type, an empty array for its count. The
  // handle still works after both, as the store that follows shows.
  EXPECT_NE(ErrorOf([&] {
              CallBuiltin("shader_set_uniform_f_array", {h, 3.0});
            }).find("Illegal argument type"),
            std::string::npos);
  EXPECT_NE(ErrorOf([&] {
              CallBuiltin("shader_set_uniform_f_array", {h, Array({})});
            }).find("Illegal array count"),
            std::string::npos);
  CallBuiltin("shader_set_uniform_f_array", {h, Array({9, 8, 7, 6})});
  EXPECT_EQ(Stored("four", 4), (std::vector<float>{9, 8, 7, 6}));
  CallBuiltin("shader_reset", {});
}

TEST_F(ShaderBuiltinsTest, TextureArguments) {
  // -1 leaves the stage showing white; a made-up pointer is never followed.
  CallBuiltin("texture_set_stage", {1.0, -1.0});
  EXPECT_EQ(g_StageTextures[1], nullptr);
  RValue bogus;
  bogus.kind = KIND_PTR;
  // No entry is registered at this address and reading through it could crash, so the lookup has
  // to go by registration. The texel width then falls back to 1.0.
  bogus.ptr = reinterpret_cast<void*>(uintptr_t(0x10));
  CallBuiltin("texture_set_stage", {1.0, bogus});
  EXPECT_EQ(g_StageTextures[1], nullptr);
  EXPECT_EQ(Num(CallBuiltin("texture_get_texel_width", {bogus})), 1.0);
  // A registered entry whose page names no texture changes nothing.
  static TexturePageEntry entry{};
  entry.texturePage = -1;
  TextureHandles_RegisterEntry(&entry);
  RValue e;
  e.kind = KIND_PTR;
  e.ptr = &entry;
  int32_t id = 5;
  EXPECT_EQ(TextureHandle_Resolve(&e, &id), TextureHandleKind::kPageWithoutTexture);
  // The pointer and the entry's contents are unchanged here; dropping the registration alone makes
  // it resolve to nothing.
  TextureHandles_UnregisterEntry(&entry);
  EXPECT_EQ(TextureHandle_Resolve(&e, &id), TextureHandleKind::kNone);

  std::vector<uint32_t> pixels(100 * 50, 0xFFFFFFFF);
  int32_t texture =
      GR_Texture_CreateFromPixels(100, 50, pixels.data(), uint32_t(pixels.size() * 4));
  if (texture < 0) GTEST_SKIP() << "the texture table is not there yet";
  // Texel sizes count from the next power of two: a width of 100 is taken as 128 and a height of
  // 50 as 64.
  EXPECT_DOUBLE_EQ(Num(CallBuiltin("texture_get_texel_width", {double(texture)})), 1.0 / 128);
  EXPECT_DOUBLE_EQ(Num(CallBuiltin("texture_get_texel_height", {double(texture)})), 1.0 / 64);
  CallBuiltin("texture_set_stage", {3.0, double(texture)});
  EXPECT_EQ(g_StageTextures[3], GR_Texture_GetD3DTexture(texture));
  // The stage is emptied before the texture is freed, so that it does not go on pointing at it.
  CallBuiltin("texture_set_stage", {3.0, -1.0});
  GR_Texture_Free(texture);
}

}  // namespace
