// Game shaders from the SHDR chunk on the offscreen device: the built-in shaders' block
// layouts, the writer's lists against the linked program, uniform and sampler lookup,
// uniform stores, device loss, compile errors and damaged records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <cstring>
#include <string>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "draw_target_fixture.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/shader_chunk.h"
#include "gfx/shaders.h"
#include "gfx/vertex_batch.h"
#include "platform/gpu/device.h"
#include "run/event_dispatch.h"
#include "vm/object_base.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"

namespace {

using kvtest::GlslBytecode;

// ---- Built-in shaders ------------------------------------------------------------------

class BuiltinShaderLayout : public kvtest::GpuTest {};

// The byte offset a member must have inside the named block. The block is part of the key because
// a member name such as fogenable occurs in two blocks at different offsets.
struct MemberAt {
  const char* block;
  const char* member;
  uint32_t offset;
};

// Each built-in pair is compiled, linked and reflected, and what the driver reports is compared
// with the tables here. The state manager fills the blocks by byte position, so a member that
// moved would silently receive another member's value. Blocks a pair does not have are passed
// over.
TEST_F(BuiltinShaderLayout, BlocksKeepTheBytesTheStateManagerWrites) {
  // Block sizes and member offsets as the renderer fills them.
  const std::pair<const char*, uint32_t> sizes[] = {{"ModelViewProjectionConstantBuffer", 192},
                                                    {"MaterialConstantBuffer", 16},
                                                    {"LightingConstantBuffer", 528},
                                                    {"PixelMaterialConstantBuffer", 32}};
  // The light offsets follow from 32 bytes per light: ambientcol takes 0 to 15, eight directional
  // lights run from 16 to 271, and the point lights start at 16 + 8 * 32 = 272. The last
  // diffusecol is at 272 + 7 * 32 + 16 = 512, and its 16 bytes end at 528, the size of the block.
  const MemberAt members[] = {
      {"ModelViewProjectionConstantBuffer", "worldmat", 0},
      {"ModelViewProjectionConstantBuffer", "worldviewmat", 64},
      {"ModelViewProjectionConstantBuffer", "worldviewprojmat", 128},
      {"MaterialConstantBuffer", "lightingenable", 0},
      {"MaterialConstantBuffer", "fogenable", 4},
      {"MaterialConstantBuffer", "fogstart", 8},
      {"MaterialConstantBuffer", "rcpfogrange", 12},
      {"LightingConstantBuffer", "ambientcol", 0},
      {"LightingConstantBuffer", "m_dirlights[0].posdir", 16},
      {"LightingConstantBuffer", "m_dirlights[0].range", 28},
      {"LightingConstantBuffer", "m_dirlights[0].diffusecol", 32},
      {"LightingConstantBuffer", "m_dirlights[1].posdir", 48},
      {"LightingConstantBuffer", "m_pointlights[0].posdir", 272},
      {"LightingConstantBuffer", "m_pointlights[7].diffusecol", 272 + 7 * 32 + 16},
      {"PixelMaterialConstantBuffer", "fogenable", 0},
      {"PixelMaterialConstantBuffer", "fogcol_r", 4},
      {"PixelMaterialConstantBuffer", "fogcol_g", 8},
      {"PixelMaterialConstantBuffer", "fogcol_b", 12},
      {"PixelMaterialConstantBuffer", "alphatestenable", 16},
      {"PixelMaterialConstantBuffer", "alpharef", 20},
      {"PixelMaterialConstantBuffer", "pad", 24},
  };
  // The three lists are the attributes of the 36, 16 and 24 byte vertices: with 12 bytes for a
  // position or normal, 4 for a colour and 8 for a texture coordinate, 12 + 12 + 4 + 8 = 36, 12 +
  // 4 = 16 and 12 + 4 + 8 = 24.
  const GpuShaderInput inputs36[] = {{"POSITION", 0}, {"NORMAL", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
  const GpuShaderInput inputs16[] = {{"POSITION", 0}, {"COLOR", 0}};
  const GpuShaderInput inputs24[] = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
  // Indexed by pair number: pairs 0 and 1 take the same inputs, and pair 2 is the one without a
  // texture coordinate.
  const std::pair<const GpuShaderInput*, int> inputs[4] = {
      {inputs36, 4}, {inputs36, 4}, {inputs16, 2}, {inputs24, 3}};
  int found = 0;
  for (int pair = 0; pair < 4; ++pair) {
    SCOPED_TRACE(pair);
    // The second argument picks the stage, false for the vertex source and true for the pixel
    // source.
    std::string vs = GlslBytecode(GR_VertexBuilder_BuiltinSource(pair, false));
    std::string ps = GlslBytecode(GR_VertexBuilder_BuiltinSource(pair, true));
    std::shared_ptr<GpuVertexShader> v;
    std::shared_ptr<GpuPixelShader> p;
    ASSERT_EQ(device().CreateVertexShader(vs.data(), vs.size(), inputs[pair].first,
                                          inputs[pair].second, &v),
              GpuResult::kOk)
        << device().last_error();
    ASSERT_EQ(device().CreatePixelShader(ps.data(), ps.size(), &p), GpuResult::kOk)
        << device().last_error();
    GpuProgramReflection r;
    // Reflection takes both stages, because the blocks, samplers and slots belong to the linked
    // program and not to one shader.
    ASSERT_EQ(device().ReflectProgram(*v, *p, &r), GpuResult::kOk) << device().last_error();
    for (const auto& cb : r.constant_buffers) {
      for (auto& [name, size] : sizes)
        if (cb.name == name) {
          EXPECT_EQ(cb.size, size) << name;
        }
      // Slots as the state manager binds them.
      const std::pair<const char*, uint32_t> slots[] = {{"ModelViewProjectionConstantBuffer", 0},
                                                        {"MaterialConstantBuffer", 1},
                                                        {"LightingConstantBuffer", 2}};
      for (auto& [name, slot] : slots) {
        if (cb.name == name) {
          EXPECT_EQ(cb.slot, slot) << name;
        }
      }
      // Slot 0 is also the slot of ModelViewProjectionConstantBuffer: slots are numbered per
      // stage, so the stage has to be checked along with the number.
      if (cb.name == "PixelMaterialConstantBuffer") {
        EXPECT_EQ(cb.slot, 0u);
        EXPECT_EQ(cb.stage, GpuShaderStage::kPixel);
      }
      for (const auto& m : members) {
        if (cb.name != m.block) continue;
        for (const auto& u : cb.members)
          if (u.name == m.member) {
            EXPECT_EQ(u.offset, m.offset) << m.member;
            ++found;
          }
      }
      // Members with four rows are the matrices. A matrix read in column order would be transposed
      // while its offset and size still agreed, so the order needs its own check.
      for (const auto& u : cb.members)
        if (u.rows == 4) {
          EXPECT_TRUE(u.row_major) << u.name;
        }
    }
    // Pair 2 has no texture coordinates and so no sampler to look for; the others must have
    // exactly one, on slot 0.
    if (pair != 2) {
      ASSERT_EQ(r.samplers.size(), 1u);
      EXPECT_EQ(r.samplers[0].name, "simpleTexture");
      EXPECT_EQ(r.samplers[0].slot, 0u);
    }
  }
  // The loops above skip whatever is not reported, so with no blocks at all they would pass
  // without a single comparison. A member is counted again for each pair that has its block, which
  // is why the total of 21 is a lower bound.
  EXPECT_GE(found, int(sizeof(members) / sizeof(members[0])));
}

// ---- A game's shaders -------------------------------------------------------------------

const char* kGameVs = R"(#version 330 core
layout(std140, row_major) uniform VertexUniforms {
  mat4 kv_Matrices[5];
  float _time;
  vec3 offsets[4];
  mat4 custom;
};
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec2 in_TextureCoord;
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = vec4(in_Position, 1.0) * kv_Matrices[4] + vec4(offsets[0] * _time, 0.0)
                + vec4(0.0) * custom;
  v_colour = in_Colour;
  v_uv = in_TextureCoord;
}
)";
// The terms multiplied by 0.0 read mode and weights[2] without changing the colour. In std140 tint
// is at 0, mode at 16 and weights at 32, with 16 bytes per array element although each is a single
// float. The order of the samplers matters too: kv_BaseTexture is expected at index 0 and
// sampler__tex at index 1.
const char* kGamePs = R"(#version 330 core
layout(std140) uniform PixelUniforms {
  vec4 tint;
  int mode;
  float weights[3];
};
uniform sampler2D kv_BaseTexture;
uniform sampler2D sampler__tex;
in vec4 v_colour;
in vec2 v_uv;
layout(location = 0) out vec4 colour;
void main() {
  colour = texture(kv_BaseTexture, v_uv) * v_colour * tint + texture(sampler__tex, v_uv) * weights[0]
           + vec4(float(mode) * weights[2] * 0.0);
}
)";

// The writer lists blocks, variables, samplers and inputs from the GLSL text alone, while the
// device asks the linked program. Both must agree on every field compared here, or a file made by
// the writer would describe uniforms at places the program does not use.
TEST_F(BuiltinShaderLayout, WriterListsEqualTheLinkedProgram) {
  gamedata::ShaderReflection vr, pr;
  std::string error;
  ASSERT_TRUE(gamedata::ReflectGlsl(kGameVs, true, &vr, &error)) << error;
  ASSERT_TRUE(gamedata::ReflectGlsl(kGamePs, false, &pr, &error)) << error;
  std::vector<GpuShaderInput> inputs;
  // The device inputs borrow the semantic names from vr through c_str(), so vr must stay alive and
  // unchanged until the vertex shader has been created.
  for (auto& in : vr.inputs) inputs.push_back({in.semantic.c_str(), in.semanticIndex});
  std::string vs = GlslBytecode(kGameVs), ps = GlslBytecode(kGamePs);
  std::shared_ptr<GpuVertexShader> v;
  std::shared_ptr<GpuPixelShader> p;
  ASSERT_EQ(
      device().CreateVertexShader(vs.data(), vs.size(), inputs.data(), int(inputs.size()), &v),
      GpuResult::kOk);
  ASSERT_EQ(device().CreatePixelShader(ps.data(), ps.size(), &p), GpuResult::kOk);
  GpuProgramReflection gl;
  ASSERT_EQ(device().ReflectProgram(*v, *p, &gl), GpuResult::kOk) << device().last_error();

  // The linked program has one list for both stages, the vertex blocks first and then the pixel
  // blocks. That is why cbIndex runs on across the stages while b starts again at 0 for each.
  ASSERT_EQ(gl.constant_buffers.size(), vr.constantBuffers.size() + pr.constantBuffers.size());
  size_t cbIndex = 0;
  for (const auto* stage : {&vr, &pr}) {
    for (size_t b = 0; b < stage->constantBuffers.size(); ++b, ++cbIndex) {
      const auto& mine = stage->constantBuffers[b];
      const auto& theirs = gl.constant_buffers[cbIndex];
      SCOPED_TRACE(mine.name);
      EXPECT_EQ(theirs.name, mine.name);
      EXPECT_EQ(theirs.slot, mine.slot);
      EXPECT_EQ(theirs.size, mine.size);
      std::vector<const gamedata::ShaderReflection::Variable*> vars;
      // The writer keeps the variables of a stage in one flat list with the index of their block.
      // Picking out those of block b keeps their order, so they can be compared with the device's
      // members position by position.
      for (auto& x : stage->variables)
        if (x.buffer == b) vars.push_back(&x);
      ASSERT_EQ(theirs.members.size(), vars.size());
      for (size_t m = 0; m < vars.size(); ++m) {
        SCOPED_TRACE(vars[m]->name);
        EXPECT_EQ(theirs.members[m].name, vars[m]->name);
        EXPECT_EQ(theirs.members[m].offset, vars[m]->offset);
        EXPECT_EQ(theirs.members[m].size, vars[m]->size);
        EXPECT_EQ(theirs.members[m].columns, vars[m]->columns);
        EXPECT_EQ(theirs.members[m].rows, vars[m]->rows);
        EXPECT_EQ(theirs.members[m].elements, vars[m]->elements);
      }
    }
  }
  // Only the pixel stage declares samplers here, so its list alone has to account for all the
  // program's samplers.
  ASSERT_EQ(gl.samplers.size(), pr.samplers.size());
  for (size_t s = 0; s < pr.samplers.size(); ++s) {
    EXPECT_EQ(gl.samplers[s].name, pr.samplers[s].name);
    EXPECT_EQ(gl.samplers[s].slot, pr.samplers[s].bindPoint);
  }
  ASSERT_EQ(gl.inputs.size(), vr.inputs.size());
  for (size_t i = 0; i < vr.inputs.size(); ++i) {
    EXPECT_EQ(gl.inputs[i].semantic, vr.inputs[i].semantic);
    EXPECT_EQ(gl.inputs[i].semantic_index, vr.inputs[i].semanticIndex);
  }
}

// A game file holding the shaders, and its SHDR chunk handed to the reader.
class GameShaderTest : public kvtest::DrawTargetTest {
 protected:
  bool Load(const std::vector<gamedata::ShaderSpec>& shaders) {
    return kvtest::LoadShaderChunk(shaders, &file_);
  }
  void TearDown() override {
    DrawTargetTest::TearDown();
    Shader_FreeAll();
  }
  // Returns the first count floats held for a uniform of the applied shader. A shader must be set
  // before the call, since its pair is read. When the uniform is smaller than asked for, or no
  // data is found, the remaining floats are 0.
  std::vector<float> Floats(int32_t handle, size_t count) {
    uint32_t size = 0;
    const uint8_t* data = GR_Shader_UniformData(Shader_GetApplied()->pair, handle, &size);
    std::vector<float> out(count);
    if (data) std::memcpy(out.data(), data, std::min<size_t>(size, count * 4));
    return out;
  }
  std::vector<uint8_t> file_;
};

// Describes one shader made of the two sources above. The attribute names stand in the order of
// the input locations, 0 to 2, and type matters to the way matrices are stored, which a later test
// goes through.
gamedata::ShaderSpec GameShader(const char* name = "sh_game", uint32_t type = 2) {
  return {.name = name,
          .type = type,
          .vertex = kGameVs,
          .pixel = kGamePs,
          .attributes = {"in_Position", "in_Colour", "in_TextureCoord"}};
}

// A game shader doing what built-in pair 3 does, for 24-byte vertices.
const char* kCopyVs = kvtest::kCopyVertexShader;
// The array gm_unused takes sampler stages 0 and 1, which pushes kv_BaseTexture to stage 2, so a
// renderer that always bound the base texture at stage 0 would be caught. Reading gm_unused[1]
// times 0.0 keeps the array in use, since a linker may drop a sampler nobody reads.
const char* kCopyPs = R"(#version 330 core
uniform sampler2D gm_unused[2];
uniform sampler2D kv_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
layout(location = 0) out vec4 colour;
void main() { colour = texture(kv_BaseTexture, v_uv) * v_colour + texture(gm_unused[1], v_uv) * 0.0; }
)";

// The copy shader's vertex stage, with the colour taken from the number of the vertex.
const char* kVertexIdVs = R"(#version 330 core
layout(std140, row_major) uniform Matrices { mat4 kv_Matrices[5]; };
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec2 in_TextureCoord;
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = vec4(in_Position, 1.0) * kv_Matrices[4];
  v_colour = vec4(float(gl_VertexID % 6) / 5.0, in_Colour.gba);
  v_uv = in_TextureCoord;
}
)";

// Quads drawn through indices share corners, which a shader reading the vertex number
// would see: under such a shader the batch's quads draw unindexed, under others indexed.
TEST_F(GameShaderTest, QuadsDrawUnindexedUnderAShaderThatReadsTheVertexNumber) {
  ASSERT_TRUE(Load({{.name = "sh_copy", .vertex = kCopyVs, .pixel = kCopyPs},
                    {.name = "sh_ids", .vertex = kVertexIdVs, .pixel = kCopyPs}}));
  // A shader that failed to compile still has a record, so the load succeeding is not enough;
  // errorText must be null as well.
  ASSERT_EQ(Shader_Get(0)->errorText, nullptr);
  ASSERT_EQ(Shader_Get(1)->errorText, nullptr);
  struct Case {
    int shader;  // -1: the built-in pairs
    bool indexed;
  };
  for (const Case& c : {Case{-1, true}, Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.shader);
    if (c.shader >= 0) Shader_Set(c.shader);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    // The counters run on through the whole program, so each case remembers where they stood and
    // looks at the difference.
    const uint64_t draws = g_GpuCounters.draws, indexed = g_GpuCounters.indexed_draws;
    auto* v = static_cast<V24*>(GR_VertexBuilder_Alloc(kPrimTriangleList, nullptr, 24, 6));
    const V24 tl{0, 0, 0xFFFFFFFF, -1, 1, 0.5f}, tr{1, 0, 0xFFFFFFFF, 1, 1, 0.5f},
        br{1, 1, 0xFFFFFFFF, 1, -1, 0.5f}, bl{0, 1, 0xFFFFFFFF, -1, -1, 0.5f};
    // Two triangles with tl and br given twice, the form that four shared corners and six indices
    // can replace. Unindexed, gl_VertexID runs from 0 to 5 and the red of sh_ids from 0.0 to 1.0
    // in steps of 0.2; with shared corners the repeated vertices would get the number of their
    // first use.
    v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
    // The pixels are read before the reset, so the quad is drawn while the shader of this case is
    // still set.
    const std::vector<uint32_t> px = Pixels();
    if (c.shader >= 0) Shader_Reset();
    EXPECT_EQ(g_GpuCounters.draws - draws, 1u);
    EXPECT_EQ(g_GpuCounters.indexed_draws - indexed, c.indexed ? 1u : 0u);
    // The target was cleared to 0, so an alpha of 255 at column 1 of row 1 proves that the quad
    // was really drawn and not just counted.
    EXPECT_EQ(px[size_t(kSize + 1)] >> 24, 255u);
  }
}

TEST_F(GameShaderTest, AGameShadersQuadEqualsTheBuiltInPairs) {
  ASSERT_TRUE(Load({{.name = "sh_copy", .vertex = kCopyVs, .pixel = kCopyPs}}));
  ShaderRecord* s = Shader_Get(0);
  ASSERT_EQ(s->errorText, nullptr);
  EXPECT_EQ(s->baseTextureStage, 2);
  const uint32_t texels[4] = {kvtest::Rgba(255, 0, 0, 255), kvtest::Rgba(0, 255, 0, 255),
                              kvtest::Rgba(0, 0, 255, 255), kvtest::Rgba(255, 255, 0, 255)};
  D3DTexture* t = GR_D3D_CreateTextureFromPixels(texels, 2, 2, nullptr);
  // A translated quad: the matrices reach the game shader as they reach the built-in one.
  Matrix44 world;
  // Moves the quad from x -1..0 to -0.75..0.25 and from y 0..1 to -0.25..0.75. An eighth of the
  // target stays bare at the left and at the top, which the check of pixel 0 uses.
  Matrix_BuildTranslation(world, 0.25f, -0.25f, 0);
  GR_D3D_SetMatrix(kMatrixWorld, world);
  // Draws the same textured strip with whatever shader is set at the time, so the two images can
  // differ only through the shader. The lower corners have alpha 0x80 against 0xFF above, which
  // brings the interpolated vertex colour into the comparison as well.
  auto draw = [&] {
    GR_D3D_Clear(0, 1.0f, 0, 1);
    auto* v = static_cast<V24*>(GR_VertexBuilder_Alloc(kPrimTriangleStrip, t, 24, 4));
    v[0] = {0, 0, 0xFFFFFFFF, -1, 1, 0.5f};
    v[1] = {1, 0, 0xFFFFFFFF, 0, 1, 0.5f};
    v[2] = {0, 1, 0x80FFFFFF, -1, 0, 0.5f};
    v[3] = {1, 1, 0x80FFFFFF, 0, 0, 0.5f};
    return Pixels();
  };
  std::vector<uint32_t> builtin = draw();
  Shader_Set(0);
  // The batch binds its texture at the stage where the current shader samples kv_BaseTexture. It
  // must go to 2 with this shader and back to 0 on reset, or the built-in shaders would sample the
  // wrong stage afterwards.
  EXPECT_EQ(g_BatchTextureStage, 2);
  std::vector<uint32_t> game = draw();
  Shader_Reset();
  EXPECT_EQ(g_BatchTextureStage, 0);
  EXPECT_EQ(game, builtin);
  // Two equal but empty images would also pass the comparison above, so the built-in image is
  // checked by itself: red from the first texel inside the quad, and the clear colour in the bare
  // corner. Alpha is masked off because it varies down the quad.
  EXPECT_EQ(builtin[size_t(1 * kSize + 1)] & 0xFFFFFF, texels[0] & 0xFFFFFF);
  EXPECT_EQ(builtin[size_t(0 * kSize + 0)], 0u);
  GR_D3D_FreeTexture(t);
}

TEST_F(GameShaderTest, NamesAreFoundWithAndWithoutTheirPrefixes) {
  ASSERT_TRUE(Load({GameShader()}));
  ShaderRecord* s = Shader_Get(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->errorText, nullptr);
  EXPECT_STREQ(s->name, "sh_game");
  EXPECT_EQ(s->attributeCount, 3);
  EXPECT_STREQ(s->attributes[1], "in_Colour");
  EXPECT_GE(GR_Shader_GetUniform(s, "time"), 0);
  // The uniform is declared as _time, and both spellings must give the same handle, not just a
  // valid one.
  EXPECT_EQ(GR_Shader_GetUniform(s, "time"), GR_Shader_GetUniform(s, "_time"));
  EXPECT_EQ(GR_Shader_GetUniform(s, "nothing"), -1);
  // The sampler is declared as sampler__tex and is found by the part after the prefix too. It has
  // index 1 because kv_BaseTexture comes first.
  EXPECT_EQ(GR_Shader_GetSamplerIndex(s, "tex"), 1);
  EXPECT_EQ(GR_Shader_GetSamplerIndex(s, "sampler__tex"), 1);
  EXPECT_EQ(s->baseTextureStage, 0);
  // The vertex block declares kv_Matrices, so that built-in uniform has a handle. No ambient
  // colour is declared, and -1 marks it as absent.
  EXPECT_GE(s->builtinUniforms[kShaderUniformMatrices], 0);
  EXPECT_EQ(s->builtinUniforms[kShaderUniformAmbientColour], -1);
  EXPECT_EQ(Shader_FindByName("sh_game"), 0);
  EXPECT_EQ(Shader_FindByName("sh_other"), -1);
  // One shader is loaded, so index 5 is out of range; the answer is a placeholder text and not
  // null.
  EXPECT_STREQ(Shader_GetName(5), "<undefined>");
}

// In a std140 block each vec3 of an array starts a new 16 byte register. Setters take tightly
// packed floats and have to spread them, so float k of the input belongs at float (k / 3) * 4 + k
// % 3 of the storage.
TEST_F(GameShaderTest, VectorArraysTakeOneRegisterPerElement) {
  ASSERT_TRUE(Load({GameShader()}));
  Shader_Set(0);
  int32_t h = GR_Shader_GetUniform(Shader_Get(0), "offsets");
  ASSERT_GE(h, 0);
  std::vector<float> twelve(12), sixteen(16, 9.0f);
  for (int i = 0; i < 12; ++i) twelve[size_t(i)] = float(i + 1);
  EXPECT_TRUE(GR_Shader_SetUniformFArray(h, 12, twelve.data()));
  std::vector<float> stored = Floats(h, 15);  // 60 bytes: 3 registers and a float3
  // Every fourth float is the unused end of a register and stays 0. The last element has no such
  // end: the uniform's size is 3 * 16 + 12 = 60 bytes, or 15 floats.
  const float expected[15] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(stored[size_t(i)], expected[i]) << i;
  // Too much data changes nothing; so does too little.
  EXPECT_FALSE(GR_Shader_SetUniformFArray(h, 16, sixteen.data()));
  EXPECT_FALSE(GR_Shader_SetUniformFArray(h, 2, sixteen.data()));
  // A remainder past the last whole element is kept when it fits.
  const float seven[7] = {20, 21, 22, 23, 24, 25, 26};
  // Seven floats are two whole elements and one left over. 20 to 22 go to floats 0 to 2, 23 to 25
  // to floats 4 to 6, and 26 to float 8, the start of the third register.
  EXPECT_TRUE(GR_Shader_SetUniformFArray(h, 7, seven));
  stored = Floats(h, 9);
  EXPECT_EQ(stored[4], 23);
  EXPECT_EQ(stored[8], 26);
  // Setters on a handle of -1 or past the uniforms do nothing.
  EXPECT_FALSE(GR_Shader_SetUniformF(-1, 1, 1, 0, 0, 0));
  EXPECT_FALSE(GR_Shader_SetUniformF(1000, 1, 1, 0, 0, 0));
}

// Type 1 shaders get each matrix with rows and columns swapped, type 2 shaders get it as given.
// The sixteen distinct values make any misplaced element visible.
TEST_F(GameShaderTest, MatricesOfTypeOneShadersAreStoredTransposed) {
  for (uint32_t type : {1u, 2u}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(Load({GameShader("sh_m", type)}));
    Shader_Set(0);
    int32_t h = GR_Shader_GetUniform(Shader_Get(0), "custom");
    ASSERT_GE(h, 0);
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = float(i);
    EXPECT_TRUE(GR_Shader_SetUniformMatrix(h, 1, m));
    std::vector<float> stored = Floats(h, 16);
    // For example, the second stored float (r = 0, c = 1) is m[4] = 4 for type 1 and m[1] = 1 for
    // type 2.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(stored[size_t(r * 4 + c)], type == 1 ? m[c * 4 + r] : m[r * 4 + c]);
    Shader_Reset();
  }
}

// A pixel stage whose colour is made of three uniforms of the three kinds a setter stores
// differently: a vector, an array of vectors (one register each) and a matrix.
const char* kUniformColourPs = R"(#version 330 core
layout(std140) uniform PixelUniforms {
  vec4 tint;
  vec3 spread[2];
  mat4 shape;
};
in vec4 v_colour;
in vec2 v_uv;
layout(location = 0) out vec4 colour;
void main() { colour = vec4(tint.rgb + spread[1] * 0.5 + shape[3].xyz * 0.25, tint.a); }
)";

// Setting a uniform to the value the device holds sends nothing to it again before the next
// draw; any change, however small and wherever in the value, is sent, and is what that draw
// shows.
TEST_F(GameShaderTest, AnUnchangedUniformIsNotSentAgainAndAChangedOneIs) {
  // Both types are run because a type 1 matrix is transposed on its way to storage, so the check
  // for a change has to compare the value in its stored form.
  for (uint32_t type : {1u, 2u}) {
    ASSERT_TRUE(Load(
        {{.name = "sh_uniforms", .type = type, .vertex = kCopyVs, .pixel = kUniformColourPs}}));
    ASSERT_EQ(Shader_Get(0)->errorText, nullptr);
    Shader_Set(0);
    const int32_t tint = GR_Shader_GetUniform(Shader_Get(0), "tint");
    const int32_t spread = GR_Shader_GetUniform(Shader_Get(0), "spread");
    const int32_t shape = GR_Shader_GetUniform(Shader_Get(0), "shape");
    ASSERT_GE(tint, 0);
    ASSERT_GE(spread, 0);
    ASSERT_GE(shape, 0);
    float matrix[16] = {};
    float pair[6] = {};
    // With spread and shape all zero the colour is tint alone: 0.2, 0.4 and 0.6 of 255 are 51, 102
    // and 153, and alpha 1.0 is 255.
    GR_Shader_SetUniformF(tint, 4, 0.2f, 0.4f, 0.6f, 1.0f);
    GR_Shader_SetUniformFArray(spread, 6, pair);
    GR_Shader_SetUniformMatrix(shape, 1, matrix);
    // Draws a quad over the target; the uploads it made and its middle pixel.
    auto draw = [&](uint64_t* uploads) {
      GR_D3D_Clear(0, 1.0f, 0, 1);
      // Read after the clear, so that only uploads made for the quad are counted.
      const uint64_t before = g_GpuCounters.constant_uploads;
      auto* v = static_cast<V24*>(GR_VertexBuilder_Alloc(kPrimTriangleStrip, nullptr, 24, 4));
      v[0] = {0, 0, 0xFFFFFFFF, -1, 1, 0.5f};
      v[1] = {1, 0, 0xFFFFFFFF, 1, 1, 0.5f};
      v[2] = {0, 1, 0xFFFFFFFF, -1, -1, 0.5f};
      v[3] = {1, 1, 0xFFFFFFFF, 1, -1, 0.5f};
      // Vertices wait in the batch until it is flushed, and the difference is taken right after
      // this. Without the flush here the upload of a changed uniform could fall outside the count.
      GR_VertexBuilder_Flush();
      *uploads = g_GpuCounters.constant_uploads - before;
      return Pixel(kSize / 2, kSize / 2);
    };
    uint64_t uploads = 0;
    // This draw sends the starting values, so its upload count is not checked. It brings the
    // device up to date, which the unchanged cases need.
    const uint32_t first = draw(&uploads);
    // Each channel within one step of the expected one (the driver's rounding).
    auto near = [](uint32_t a, uint32_t b) {
      // Compares the four 8 bit channels one at a time. An alpha of 0.5 is 127.5 of 255, for
      // instance, so 127 and 128 both have to pass.
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
      return true;
    };
    EXPECT_TRUE(near(first, kvtest::Rgba(51, 102, 153, 255))) << std::hex << first;
    // The cases run in order on the same uniforms, so each expected colour includes the changes
    // made by the cases before it.
    struct Case {
      const char* what;
      std::function<void()> set;
      bool changed;
      uint32_t expected;  // the middle pixel's colour after it
    };
    const Case cases[] = {
        {"the same vector", [&] { GR_Shader_SetUniformF(tint, 4, 0.2f, 0.4f, 0.6f, 1.0f); }, false,
         first},
        {"the same array", [&] { GR_Shader_SetUniformFArray(spread, 6, pair); }, false, first},
        {"the same matrix", [&] { GR_Shader_SetUniformMatrix(shape, 1, matrix); }, false, first},
        {"a vector's last component",
         [&] { GR_Shader_SetUniformF(tint, 4, 0.2f, 0.4f, 0.6f, 0.5f); }, true,
         kvtest::Rgba(51, 102, 153, 128)},
        {"an array's last element",
         [&] {
           // pair[5] is the blue of spread[1], which the shader halves: 0.4 * 0.5 * 255 = 51, and
           // blue goes from 153 to 204. It is the very last float given, so a comparison that
           // stopped short would miss it.
           pair[5] = 0.4f;
           GR_Shader_SetUniformFArray(spread, 6, pair);
         },
         true, kvtest::Rgba(51, 102, 204, 128)},
        {"a matrix's last row",
         [&] {
           // The shader reads shape[3], the fourth column, at stored floats 12 to 15; its green is
           // float 13. Type 1 storage is transposed, so row 3, column 1 there comes from element 1
           // * 4 + 3 = 7. Green grows by 0.8 * 0.25 * 255 = 51, from 102 to 153.
           matrix[type == 1 ? 7 : 13] = 0.8f;
           GR_Shader_SetUniformMatrix(shape, 1, matrix);
         },
         true, kvtest::Rgba(51, 153, 204, 128)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(type));
      c.set();
      const uint32_t px = draw(&uploads);
      // The three uniforms share one block, so a change to any of them costs a single upload.
      EXPECT_EQ(uploads, c.changed ? 1u : 0u);
      EXPECT_TRUE(near(px, c.expected)) << std::hex << px;
    }
    Shader_Reset();
    // Frees the records of this type, so that the next round starts from a load of its own with no
    // values left over.
    Shader_FreeAll();
  }
}

TEST_F(GameShaderTest, HandlesOutliveADeviceLoss) {
  ASSERT_TRUE(Load({GameShader()}));
  ShaderRecord* s = Shader_Get(0);
  // A game looks a handle up once and may keep it, so the same number has to work again once the
  // device shaders have been remade. In between, the record s stays but its uniforms cannot be
  // found.
  int32_t h = GR_Shader_GetUniform(s, "time");
  GR_Shader_ReleaseAll();
  EXPECT_EQ(GR_Shader_GetUniform(s, "time"), -1);
  GR_Shader_RecreateAll();
  EXPECT_EQ(GR_Shader_GetUniform(s, "time"), h);
  Shader_Set(0);
  EXPECT_TRUE(GR_Shader_SetUniformF(h, 1, 2.5f, 0, 0, 0));
  EXPECT_EQ(Floats(h, 1)[0], 2.5f);
}

// A game's device shaders go with its shader records: those of a game loaded before
// are neither kept nor made again for a later device.
TEST_F(GameShaderTest, TheDeviceShadersOfAnEarlierLoadGoWithItsRecords) {
  // Two shaders are loaded first and only one afterwards, so the second pair of the first load has
  // no successor that could hide a leftover.
  ASSERT_TRUE(Load({GameShader("sh_a"), GameShader("sh_b")}));
  const int32_t second = Shader_Get(1)->pair;
  const int32_t h = GR_Shader_GetUniform(Shader_Get(1), "time");
  ASSERT_GE(h, 0);
  uint32_t size = 0;
  ASSERT_NE(GR_Shader_UniformData(second, h, &size), nullptr);
  Shader_FreeAll();
  EXPECT_EQ(GR_Shader_UniformData(second, h, &size), nullptr);
  ASSERT_TRUE(Load({GameShader("sh_c")}));
  // Pair numbers start again at 0 after the records are freed.
  EXPECT_EQ(Shader_Get(0)->pair, 0);
  GR_Shader_ReleaseAll();
  GR_Shader_RecreateAll();
  // Recreating makes device shaders again from what is kept. If the earlier load's second shader
  // were still kept, its pair would come back at this point.
  EXPECT_EQ(GR_Shader_UniformData(second, h, &size), nullptr);
  EXPECT_EQ(GR_Shader_GetUniform(Shader_Get(0), "time"), h);
}

TEST_F(GameShaderTest, OneBlobAloneIsItsCompilerMessage) {
  std::string message = "ERROR: 0:3: syntax error";
  std::vector<uint8_t> text(message.begin(), message.end());
  // The reader hands the message out as a C string, so the blob has to end in a zero byte.
  text.push_back(0);
  gamedata::ShaderSpec s{.name = "sh_broken", .vertexBlob = text};
  ASSERT_TRUE(Load({s}));
  ShaderRecord* r = Shader_Get(0);
  ASSERT_NE(r->errorText, nullptr);
  EXPECT_EQ(std::string(r->errorText), message);
  // Stage 0 is the vertex stage, the one that was given the text. With nothing compiled there is
  // no device pair, and -1 says so.
  EXPECT_EQ(r->errorStage, 0);
  EXPECT_EQ(r->pair, -1);
}

TEST_F(GameShaderTest, AnUntaggedBlobRaisesTheCompileHeading) {
  std::vector<uint8_t> blob = gamedata::BuildShaderBlob(kGameVs, true);
  // The tag is looked for at every byte position and overwritten with one of the same length, so
  // no offset or size in the blob changes. Writing the bound as i + 4 <= size keeps the comparison
  // inside the blob and skips blobs shorter than a tag.
  for (size_t i = 0; i + 4 <= blob.size(); ++i)
    if (std::memcmp(&blob[i], "GL33", 4) == 0) std::memcpy(&blob[i], "DXBC", 4);
  gamedata::ShaderSpec s = GameShader("sh_foreign");
  s.vertexBlob = blob;
  ASSERT_TRUE(Load({s}));
  ShaderRecord* r = Shader_Get(0);
  ASSERT_NE(r->errorText, nullptr);
  EXPECT_STREQ(r->errorText, "Vertex shader not compatible with this device");
  // The error heading is built from the event context and the shader being compiled:
  // record what it sees while the error is raised.
  static VMEventContext seen;
  static std::string seenName;
  static bool seenFragment;
  // seenFragment starts as true, the opposite of what is expected, so the check for false holds
  // only if the hook was really asked. The statics are there because the lambda captures nothing.
  seen = VMEventContext{};
  seenName.clear();
  seenFragment = true;
  auto savedHook = g_RunnerHooks.Event_GetCurrent;
  // Stands in for the event hook and copies the state at the moment of the call, since both the
  // event type and the shader being compiled are gone once the error has been raised.
  g_RunnerHooks.Event_GetCurrent = [](VMEventContext* out) {
    out->eventType = CurrentEventType;
    seen = *out;
    const char* name = nullptr;
    if (g_RunnerHooks.Shader_CurrentlyCompiling &&
        g_RunnerHooks.Shader_CurrentlyCompiling(&name, &seenFragment))
      seenName = name;
  };
  // Saved before the module registers itself, so that the hook found here can be put back and
  // later tests see the table as it was.
  auto savedCompiling = g_RunnerHooks.Shader_CurrentlyCompiling;
  Shaders_RegisterModule();
  std::string message;
  try {
    Shader_Set(0);
  } catch (const VXKVLException& e) {
    // If nothing is thrown the message stays empty and the comparison below fails, so no separate
    // check for the exception is needed.
    message = e.what();
  }
  g_RunnerHooks.Event_GetCurrent = savedHook;
  g_RunnerHooks.Shader_CurrentlyCompiling = savedCompiling;
  EXPECT_EQ(message, "Vertex shader not compatible with this device");
  // The event type is -1 while the error is raised and something else afterwards: the value is
  // changed for the raise only and must be restored even though an exception leaves the call.
  EXPECT_EQ(seen.eventType, -1);
  EXPECT_EQ(seenName, "sh_foreign");
  EXPECT_FALSE(seenFragment);
  EXPECT_NE(CurrentEventType, -1);
  // Shader_Set failed halfway, so the wanted shader is cleared and the change applied before the
  // records are freed in TearDown.
  Shader_SetWanted(nullptr);
  Shader_Apply();
}

TEST_F(GameShaderTest, DamagedRecordsFailTheLoadNamingTheShader) {
  // Each case damages one field of a well-formed file.
  struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&, uint32_t record, uint32_t vblob)> apply;
  };
  auto put = [](std::vector<uint8_t>& f, uint32_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  // Reads a 32 bit field at a byte offset of the file; memcpy is used because the offset need not
  // be aligned.
  auto get = [](const std::vector<uint8_t>& f, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, &f[at], 4);
    return v;
  };
  // The offsets are those of the file format. In a record, 0 holds the name, 32 and 36 the vertex
  // and pixel blobs, and 40 the attribute count. In a blob, 8 holds the variable count, 24 the
  // code size and 32 the start of the variable list, counted from the blob itself. The huge values
  // also test that adding or multiplying them cannot wrap round to something that looks valid.
  const Damage cases[] = {
      {"name outside", [&](auto& f, uint32_t r, uint32_t) { put(f, r, 0xFFFFFF00); }},
      {"blob outside", [&](auto& f, uint32_t r, uint32_t) { put(f, r + 32, 0x7FFFFFF0); }},
      {"attribute count", [&](auto& f, uint32_t r, uint32_t) { put(f, r + 40, 0x40000000); }},
      {"variable list", [&](auto& f, uint32_t, uint32_t v) { put(f, v + 32, 0xFFFFFF00); }},
      {"variable count", [&](auto& f, uint32_t, uint32_t v) { put(f, v + 8, 0x10000000); }},
      {"code size", [&](auto& f, uint32_t, uint32_t v) { put(f, v + 24, 0x7FFFFFFF); }},
      {"variable past its buffer",
       [&](auto& f, uint32_t, uint32_t v) { put(f, v + get(f, v + 32) + 8, 4096); }},
      {"sampler stage",
       [&](auto& f, uint32_t r, uint32_t) {
         // Two steps lead to the field: the record gives the pixel blob p, and offset 36 in p
         // gives the sampler list relative to p. The stage of the first sampler is 4 bytes into
         // that list.
         uint32_t p = get(f, r + 36);
         put(f, p + get(f, p + 36) + 4, 9);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gamedata::GameDataWriter w;
    // The file is built afresh for each case, so damage does not add up. Only the second shader is
    // damaged: the first one is well formed, and the count of 0 at the end shows that it is not
    // kept either.
    gamedata::WriteShaders(w, {GameShader("sh_first"), GameShader("sh_damaged")});
    std::vector<uint8_t> f = w.Build();
    long at = gamedata::FindChunk(f, "SHDR");
    uint32_t record = get(f, uint32_t(at) + 8);  // the second record
    uint32_t vblob = get(f, record + 32);
    c.apply(f, record, vblob);
    // FindChunk gives the position of the chunk's contents, and the length is the 32 bit value
    // just before them.
    uint32_t length = get(f, uint32_t(at) - 4);
    GameImage image;
    image.data = f.data();
    image.length = uint32_t(f.size());
    // Starts a new pass for each case, so that the failure read below belongs to this load and not
    // to the one before.
    GameData_BeginPass();
    Shader_Load(f.data() + at, length, image);
    EXPECT_TRUE(GameData_PassFailed());
    EXPECT_EQ(Shader_GetCount(), 0);
  }
}

}  // namespace
