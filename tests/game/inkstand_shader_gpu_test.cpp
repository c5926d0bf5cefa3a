// The rich-text library's three shader programs on the offscreen device: they compile and
// link, the linked programs hold exactly the uniforms of their entries, and text vertices
// written here draw the pixels that the programs' rules give (placement, colour, fog,
// animated sprites, blink, wave, typewriter, curve, distance fields and outlines).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gamedata/inkstand_library.h"
#include "gamedata/shader_chunk.h"
#include "gfx/draw_target_fixture.h"
#include "gfx/matrices.h"
#include "gfx/render_state.h"
#include "gfx/shaders.h"
#include "gfx/surface_fixture.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_formats.h"
#include "inkstand_shader_test_util.h"
#include "support/builtin_call.h"
#include "support/gpu_fixture.h"

namespace {

using namespace inkstand_shader_test;
using kvtest::CallBuiltin;
using kvtest::EnsureBuiltins;
using kvtest::Num;
using kvtest::Rgba;

// Rewrites a quad's positions as the curve pass does: t for the centre x, the centre y.
void CurveCode(std::vector<TextVertex>* quad, float curveLength) {
  // The centre has to be worked out before the loop, which overwrites the first vertex's own
  // position. For a quad from x = 2 to 12 and a length of 300, the four vertices get t = 7 / 300,
  // and their corner offsets alone still tell them apart.
  const float cx = (*quad)[0].x + (*quad)[0].centreDx, cy = (*quad)[0].y + (*quad)[0].centreDy;
  for (TextVertex& v : *quad) {
    v.x = cx / curveLength;
    v.y = cy;
  }
}

// Starts inside out, so that the first matching pixel sets the four bounds through min and max.
// With no match the bounds keep these values and count stays 0. As the bounds are inclusive, a
// quad from x = 2 to 12 has right = 11.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive pixel bounds
  int count = 0;
  bool operator==(const Box&) const = default;
};

constexpr int kWidth = 64, kHeight = 32;

// What gpu_set_tex_filter does: every sampler stage.
void LinearFiltering(bool on) {
  // The setting outlasts the draw, so a test that turns it on has to turn it off again before the
  // next draw that expects unfiltered texels.
  for (int stage = 0; stage < 8; ++stage) {
    g_States.SetSamplerState(stage, kSS_MagFilter, on ? 1 : 0);
    g_States.SetSamplerState(stage, kSS_MinFilter, on ? 1 : 0);
  }
}

// Rows follow one another, so (5, 7) is element 7 * 64 + 5 = 453. Nothing checks the range;
// callers keep x below 64 and y below 32.
uint32_t At(const std::vector<uint32_t>& p, int x, int y) {
  return p[size_t(y) * kWidth + size_t(x)];
}

// Bounds of the pixels that pass the test.
template <typename F>
Box BoundsOf(const std::vector<uint32_t>& pixels, F wanted) {
  Box b;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (wanted(At(pixels, x, y))) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
        ++b.count;
      }
  return b;
}

bool Near(uint32_t a, uint32_t b, int tolerance = 1) {
  // Compares the four bytes one by one, alpha included, so an error in one channel can't be hidden
  // by another. The bytes become int before the subtraction, as an unsigned difference would wrap.
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// Draws the target as text for failure messages. A clear pixel is a dot, and red is tested before
// blue, so white also shows as R; opaque green or black falls through to #.
std::string Picture(const std::vector<uint32_t>& p) {
  std::string s;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = At(p, x, y);
      s += (c >> 24) == 0 ? '.' : (c & 0xFF) > 128 ? 'R' : (c >> 16 & 0xFF) > 128 ? 'B' : '#';
    }
    s += '\n';
  }
  return s;
}

class InkstandShaderTest : public kvtest::SurfaceTest {
 protected:
  void SetUp() override {
    SurfaceTest::SetUp();
    EnsureBuiltins("vertex_format_begin", VertexFormat_RegisterBuiltins);
    EnsureBuiltins("vertex_submit", VertexBuffer_RegisterBuiltins);
    // A fatal failure in SetUp keeps gtest from running the test body, so no test draws with
    // programs that failed to load.
    ASSERT_TRUE(LoadLibraryShaders());
    format_ = TextFormat();
    target_ = SurfaceWith(kWidth, kHeight, std::vector<uint32_t>(kWidth * kHeight, 0));
    // White texels leave the vertex colour as it is, so the tests can expect the quad's own
    // colour.
    white_ = SurfaceWith(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  }
  void TearDown() override {
    // The order matters: the shader is unset before the programs are freed, the buffers go before
    // the format they were built with, and the base class comes last.
    Shader_Reset();
    VertexBuffer_FreeAll();
    VertexFormat_Delete(format_);
    Shader_FreeAll();
    SurfaceTest::TearDown();
  }

  // The library's entries, read as start-up reads the shader chunk.
  bool LoadLibraryShaders() {
    return kvtest::LoadShaderChunk(gamedata::InkstandShaderSpecs(), &file_);
  }

  // Uniform setters on the applied shader (public for the case tables).
 public:
  // Gives a negative handle for an unknown name, which the setters turn into a test failure
  // instead of dropping the value.
  int32_t Uniform(const char* name) const {
    return GR_Shader_GetUniform(Shader_Get(shader_), name);
  }
  // Takes up to four components. The count is taken before the vector is padded to four, so the
  // padding zeros are passed as arguments but don't raise the number of components set.
  void F(const char* name, std::vector<float> values) {
    const int32_t h = Uniform(name);
    ASSERT_GE(h, 0) << name;
    const int n = int(values.size());
    ASSERT_LE(n, 4) << name;
    values.resize(4, 0.0f);
    GR_Shader_SetUniformF(h, n, values[0], values[1], values[2], values[3]);
  }
  // The vector's length is the number of elements set, so there is no limit of four here; the
  // effect parameters pass 20 at once.
  void FArray(const char* name, std::vector<float> values) {
    const int32_t h = Uniform(name);
    ASSERT_GE(h, 0) << name;
    GR_Shader_SetUniformFArray(h, int(values.size()), values.data());
  }
  void I(const char* name, int value) {
    const int32_t h = Uniform(name);
    ASSERT_GE(h, 0) << name;
    GR_Shader_SetUniformI(h, 1, value, 0, 0, 0);
  }

 protected:
  // Draws the vertices with the shader onto the cleared target, with `uniforms` run once
  // the shader is set; the target's pixels.
  template <typename U>
  std::vector<uint32_t> Draw(int shader, const std::vector<TextVertex>& vertices, U uniforms,
                             int32_t texture = -1) {
    // Recorded first because the uniform setters below, and those in the caller's function, look
    // their names up on this program.
    shader_ = shader;
    CallBuiltin("surface_set_target", {RValue(target_)});
    GR_D3D_Clear(0, 1.0f, 0, 7);
    Matrix44 id;
    Matrix_SetIdentity(id);
    GR_D3D_SetMatrix(kMatrixWorld, id);
    Shader_Set(shader);
    // Without this the blend would keep what an earlier draw left in the program. It comes before
    // the caller's function, so a case can still override it. Other uniforms aren't reset here: a
    // test that changes one carries it into its next draw with the same program.
    F("u_vColourBlend", {1, 1, 1, 1});
    uniforms();
    const int32_t vb = TextBuffer(format_, vertices);
    VertexBufferRecord* r = VertexBuffer_Get(vb);
    // A negative texture stands for none given, and the white surface is used.
    const int32_t tex = texture >= 0 ? texture : Surface_GetTexture(white_);
    CallBuiltin("vertex_submit", {RValue(vb), RValue(4), RValue(tex)});
    // Flushed while the shader and the target are still set, so that anything still waiting is
    // drawn with them and not with the state restored below.
    GR_VertexBuilder_Flush();
    Shader_Reset();
    CallBuiltin("surface_reset_target", {});
    // Destroyed after the flush, when the draw no longer waits for the vertices.
    VertexBuffer_Destroy(r);
    return Pixels(target_);
  }
  std::vector<uint32_t> Draw(int shader, const std::vector<TextVertex>& vertices) {
    return Draw(shader, vertices, [] {});
  }
  // With the default spec this is an opaque red square of 10 x 10 pixels, from x = 2 to 11 and y =
  // 3 to 12.
  static std::vector<TextVertex> Quad(const QuadSpec& q = {}) {
    std::vector<TextVertex> v;
    AppendQuad(&v, q);
    return v;
  }

  // Filled by LoadLibraryShaders and kept as a member, so it lives as long as the test.
  std::vector<uint8_t> file_;
  uint32_t format_ = 0;
  int32_t target_ = -1, white_ = -1;
  // Starts at the text program; Draw and the outline test replace it with the program they apply.
  int shader_ = 1;
};

// ---- Programs --------------------------------------------------------------------------

const char* const kTextUniforms[] = {"u_fTime",
                                     "u_vColourBlend",
                                     "u_vFog",
                                     "u_aDataFields",
                                     "u_aBezier",
                                     "u_fBlinkState",
                                     "u_iTypewriterMethod",
                                     "u_iTypewriterCharMax",
                                     "u_fTypewriterWindowArray",
                                     "u_fTypewriterSmoothness",
                                     "u_vTypewriterStartPos",
                                     "u_vTypewriterStartScale",
                                     "u_fTypewriterStartRotation",
                                     "u_fTypewriterAlphaDuration"};
const char* const kMsdfOnly[] = {"u_vTexel",        "u_fMSDFRange",    "u_vShadowColour",
                                 "u_vShadowOffset", "u_vBorderColour", "u_fBorderThickness",
                                 "u_vOutputSize"};

// The names expected in a linked program: five for the outline, 1 + 14 = 15 for the text program
// and 15 + 7 = 22 for the distance-field one. The outline returns early because it takes none of
// the text uniforms.
std::set<std::string> EntryUniforms(int index) {
  std::set<std::string> names = {"kv_Matrices"};
  if (index == 0) {
    names.insert({"u_iOutlineSize", "u_iOutlineSamples", "u_vOutlineColor", "u_vTexel"});
    return names;
  }
  names.insert(std::begin(kTextUniforms), std::end(kTextUniforms));
  if (index == 2) names.insert(std::begin(kMsdfOnly), std::end(kMsdfOnly));
  return names;
}

TEST_F(InkstandShaderTest, EveryProgramCompilesAndLinks) {
  // Fatal, since the loop reads the names and records of indices 0 to 2.
  ASSERT_EQ(Shader_GetCount(), 3);
  const char* const names[] = {"__inkstand_shd_outline", "__inkstand_shd_text",
                               "__inkstand_shd_msdf"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ShaderRecord* s = Shader_Get(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->errorText, nullptr) << s->errorText;
    EXPECT_GE(s->pair, 0);
    EXPECT_STREQ(Shader_GetName(i), names[i]);
    EXPECT_EQ(s->baseTextureStage, 0);
    EXPECT_GE(s->builtinUniforms[kShaderUniformMatrices], 0);
  }
}

TEST_F(InkstandShaderTest, TheLinkedProgramsHoldExactlyTheUniformsOfTheirEntries) {
  const std::vector<gamedata::ShaderSpec> programs = gamedata::InkstandShaderSpecs();
  ASSERT_EQ(programs.size(), 3u);
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    gamedata::ShaderReflection vr, pr;
    std::string error;
    ASSERT_TRUE(gamedata::ReflectGlsl(programs[size_t(index)].vertex, true, &vr, &error)) << error;
    ASSERT_TRUE(gamedata::ReflectGlsl(programs[size_t(index)].pixel, false, &pr, &error)) << error;
    std::vector<GpuShaderInput> inputs;
    // The pointers lead into the strings of vr, so the loop takes its inputs by reference and vr
    // has to outlive the list. A copy would be destroyed with its string at the end of each step.
    for (auto& in : vr.inputs) inputs.push_back({in.semantic.c_str(), in.semanticIndex});
    const std::string vs = kvtest::GlslBytecode(programs[size_t(index)].vertex);
    const std::string ps = kvtest::GlslBytecode(programs[size_t(index)].pixel);
    std::shared_ptr<GpuVertexShader> v;
    std::shared_ptr<GpuPixelShader> p;
    // The vertex shader is created with the inputs that the writer's reflection found, so the test
    // covers the same list that goes into the entry.
    ASSERT_EQ(GR_D3D_Device->CreateVertexShader(vs.data(), vs.size(), inputs.data(),
                                                int(inputs.size()), &v),
              GpuResult::kOk)
        << GR_D3D_Device->last_error();
    ASSERT_EQ(GR_D3D_Device->CreatePixelShader(ps.data(), ps.size(), &p), GpuResult::kOk)
        << GR_D3D_Device->last_error();
    GpuProgramReflection gl;
    ASSERT_EQ(GR_D3D_Device->ReflectProgram(*v, *p, &gl), GpuResult::kOk);

    // GL's names, the writer's names and the entry's list are one and the same.
    std::multiset<std::string> linked, written;
    // Compares the writer's layout with the linked one. A wrong offset would put a value into a
    // neighbouring uniform without any error. A name that one side lacks is passed over here and
    // caught by the set comparisons below.
    for (const auto& cb : gl.constant_buffers)
      for (const auto& m : cb.members) {
        linked.insert(m.name);
        for (const auto* stage : {&vr, &pr})
          for (const auto& w : stage->variables)
            if (w.name == m.name) {
              EXPECT_EQ(w.offset, m.offset) << m.name;
              EXPECT_EQ(w.elements, m.elements) << m.name;
              EXPECT_EQ(w.columns, m.columns) << m.name;
            }
      }
    for (const auto* stage : {&vr, &pr})
      for (const auto& w : stage->variables) written.insert(w.name);
    const std::set<std::string> expected = EntryUniforms(index);
    // Multisets keep repeats, so a uniform that turns up twice fails here, where a plain set would
    // hide it.
    EXPECT_EQ(linked, std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(written, linked);
    ASSERT_EQ(gl.samplers.size(), 1u);
    EXPECT_EQ(gl.samplers[0].name, "kv_BaseTexture");
    ASSERT_EQ(pr.samplers.size(), 1u);
    EXPECT_EQ(pr.samplers[0].name, "kv_BaseTexture");

    // Kinds: arrays of floats, integers for the u_i names, vectors by their widths.
    const struct {
      const char* name;
      GpuScalarType type;
      uint32_t columns, elements;
    } kinds[] = {{"u_aDataFields", GpuScalarType::kFloat, 1, 20},
                 {"u_aBezier", GpuScalarType::kFloat, 1, 6},
                 {"u_fTypewriterWindowArray", GpuScalarType::kFloat, 1, 8},
                 {"u_iTypewriterMethod", GpuScalarType::kInt, 1, 0},
                 {"u_iTypewriterCharMax", GpuScalarType::kInt, 1, 0},
                 {"u_vColourBlend", GpuScalarType::kFloat, 4, 0},
                 {"u_vFog", GpuScalarType::kFloat, 4, 0},
                 {"u_vTypewriterStartPos", GpuScalarType::kFloat, 2, 0},
                 {"u_vBorderColour", GpuScalarType::kFloat, 3, 0},
                 {"u_vShadowColour", GpuScalarType::kFloat, 4, 0},
                 {"u_iOutlineSize", GpuScalarType::kInt, 1, 0},
                 {"u_iOutlineSamples", GpuScalarType::kInt, 1, 0},
                 {"u_vOutlineColor", GpuScalarType::kFloat, 3, 0},
                 {"u_vTexel", GpuScalarType::kFloat, 2, 0},
                 {"kv_Matrices", GpuScalarType::kFloat, 4, 5}};
    // Names that the current program doesn't have match nothing and are skipped, so one table
    // serves the three programs. That they are present where they belong has been settled above.
    for (const auto& k : kinds)
      for (const auto& cb : gl.constant_buffers)
        for (const auto& m : cb.members)
          if (m.name == k.name) {
            EXPECT_EQ(m.type, k.type) << k.name;
            EXPECT_EQ(m.columns, k.columns) << k.name;
            EXPECT_EQ(m.elements, k.elements) << k.name;
          }
  }
  // The text programs take the text vertex in its format's order.
  gamedata::ShaderReflection text;
  std::string error;
  ASSERT_TRUE(gamedata::ReflectGlsl(programs[1].vertex, true, &text, &error));
  // COLOR stands twice, told apart by its semantic index, so names alone wouldn't fix the order.
  // The two colours lie on either side of TEXCOORD, and swapping them would feed the shader the
  // wrong attribute.
  const std::vector<std::pair<std::string, uint32_t>> order = {
      {"POSITION", 0}, {"NORMAL", 0}, {"COLOR", 0}, {"TEXCOORD", 0}, {"COLOR", 1}};
  ASSERT_EQ(text.inputs.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(text.inputs[i].semantic, order[i].first) << i;
    EXPECT_EQ(text.inputs[i].semanticIndex, order[i].second) << i;
  }
  // Both programs share one vertex source, so the input order checked for program 1 holds for
  // program 2 as well.
  EXPECT_EQ(programs[2].vertex, programs[1].vertex);
}

TEST_F(InkstandShaderTest, TheStartUpLookupsFindEveryHandle) {
  // Start-up asks shader 1 for its 14 uniforms and shader 2 for its 21.
  std::vector<std::string> names(std::begin(kTextUniforms), std::end(kTextUniforms));
  for (int shader : {1, 2}) {
    SCOPED_TRACE(shader);
    // A set, so two names that resolve to one handle leave it smaller than the list of 14 and fail
    // the size check.
    std::set<int32_t> handles;
    for (const std::string& name : names) {
      const int32_t h = GR_Shader_GetUniform(Shader_Get(shader), name.c_str());
      EXPECT_GE(h, 0) << name;
      handles.insert(h);
    }
    EXPECT_EQ(handles.size(), names.size());
    // Looked up on both programs: the seven names must be found in shader 2 and must be missing
    // from shader 1, which gives 14 + 7 = 21 for the former.
    for (const char* name : kMsdfOnly)
      EXPECT_EQ(GR_Shader_GetUniform(Shader_Get(shader), name) >= 0, shader == 2) << name;
  }
}

// ---- Placement and colour --------------------------------------------------------------

TEST_F(InkstandShaderTest, APlainQuadCoversExactlyItsPixels) {
  const std::vector<uint32_t> p = Draw(1, Quad());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The right and bottom edges are exclusive: a quad from 2 to 12 covers the pixels whose
      // centres lie at 2.5 to 11.5. Anything outside must be untouched, alpha included.
      const bool inside = x >= 2 && x < 12 && y >= 3 && y < 13;
      // ASSERT stops at the first wrong pixel; otherwise a broken draw could print the picture up
      // to 2048 times.
      ASSERT_EQ(At(p, x, y), inside ? Rgba(255, 0, 0, 255) : 0u) << x << "," << y << "\n"
                                                                 << Picture(p);
    }
}

TEST_F(InkstandShaderTest, AQuadAtWholePixelsCopiesItsTexels) {
  std::vector<uint32_t> texels(16 * 16);
  // Red rises by 16 across and green by 16 down, so no two texels are alike and a shift of a
  // single texel or a flipped axis shows.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      texels[size_t(y) * 16 + size_t(x)] = Rgba(uint32_t(x * 16), uint32_t(y * 16), 200, 255);
  const int32_t picture = SurfaceWith(16, 16, texels);
  // Sixteen pixels for sixteen texels at whole positions put the pixel centres on the texel
  // centres. Linear filtering then weighs one texel fully and must give the same picture as point
  // filtering.
  QuadSpec q{.left = 5, .top = 7, .right = 21, .bottom = 23, .colour = 0xFFFFFFFFu};
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear);
    LinearFiltering(linear);
    const std::vector<uint32_t> p = Draw(
        1, Quad(q), [] {}, Surface_GetTexture(picture));
    // Turned off before the checks, because a failing ASSERT leaves the test at once and would
    // skip a later reset.
    LinearFiltering(false);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(At(p, 5 + x, 7 + y), texels[size_t(y) * 16 + size_t(x)]) << x << "," << y;
    // 16 x 16 = 256, so nothing is drawn outside the checked square. The texels are opaque and so
    // never count as empty.
    EXPECT_EQ(BoundsOf(p, [](uint32_t v) { return v != 0; }).count, 256);
  }
  Surface_Free(picture, true);
}

TEST_F(InkstandShaderTest, BlendFogIndexAndBlinkChangeWhatTheyShould) {
  const std::vector<uint32_t> plain = Draw(1, Quad());
  QuadSpec indexed;
  // No typewriter method is set in this test, so the packed index must have no effect on the
  // pixels.
  indexed.packed = 3007;
  QuadSpec blinking;
  // Bit 9 marks a quad as blinking.
  blinking.flags = 512;
  const struct Case {
    const char* name;
    QuadSpec quad;
    std::function<void(InkstandShaderTest*)> uniforms;
    uint32_t inside;  // 0: nothing drawn
  } cases[] = {
      {"blend 0.5",
       {},
       [](InkstandShaderTest* t) {
         // 255 * 0.5 = 127.5 may round either way; the tolerance of Near accepts 127 as well as
         // 128.
         t->F("u_vColourBlend", {0.5f, 0.5f, 0.5f, 1});
       },
       Rgba(128, 0, 0, 255)},
      {"fog alpha 1",
       {},
       [](InkstandShaderTest* t) {
         t->F("u_vFog", {0, 1, 0, 1});
       },
       Rgba(0, 255, 0, 255)},
      {"fog alpha 0",
       {},
       [](InkstandShaderTest* t) {
         // This also turns the fog off for the cases that follow: u_vFog stays with the program
         // and Draw doesn't reset it. Moved ahead of the case with alpha 1, it would leave the
         // rest green.
         t->F("u_vFog", {0, 1, 0, 0});
       },
       Rgba(255, 0, 0, 255)},
      {"packed index 3007", indexed, [](InkstandShaderTest*) {}, Rgba(255, 0, 0, 255)},
      {"blink, state 0", blinking, [](InkstandShaderTest* t) { t->F("u_fBlinkState", {0}); }, 0},
      {"blink, state 1", blinking, [](InkstandShaderTest* t) { t->F("u_fBlinkState", {1}); },
       Rgba(255, 0, 0, 255)},
      {"blink state 0 without the bit",
       {},
       [](InkstandShaderTest* t) { t->F("u_fBlinkState", {0}); },
       Rgba(255, 0, 0, 255)},
  };
  for (int shader : {1, 2})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", shader " + std::to_string(shader));
      const std::vector<uint32_t> p = Draw(shader, Quad(c.quad), [&] {
        // These come before the case's own uniforms. Shader 1 has neither name, and setting them
        // there would fail the test.
        if (shader == 2) {
          // A white texel is deep inside a distance field.
          F("u_vTexel", {0.25f, 0.25f});
          F("u_fMSDFRange", {4});
        }
        c.uniforms(this);
      });
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          // The plain quad drawn by shader 1 serves as the mask for both programs, so the
          // distance-field program must cover the same pixels.
          const bool inside = At(plain, x, y) != 0;
          const uint32_t want = inside ? c.inside : 0u;
          ASSERT_TRUE(Near(At(p, x, y), want))
              << x << "," << y << ": " << std::hex << At(p, x, y) << " for " << want << "\n"
              << Picture(p);
        }
    }
}

TEST_F(InkstandShaderTest, AnAnimatedSpriteShowsOneFrameAtATime) {
  // Four quads at one place, told apart by colour; speed 102 / 1024 per tick.
  const uint32_t colours[4] = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255),
                               Rgba(255, 255, 0, 255)};
  std::vector<TextVertex> sprite, still;
  for (int k = 0; k < 4; ++k) {
    QuadSpec q;
    q.colour = colours[k];
    // Packs three numbers into one float: speed times 4096, frame count times 64, and the frame
    // this quad stands for. The largest, 4096 * 102 + 64 * 4 + 3 = 418051, is below 2^24, so the
    // float holds it exactly.
    q.spriteData = float(4096 * 102 + 64 * 4 + k);
    q.flags = 1;
    AppendQuad(&sprite, q);
  }
  QuadSpec single;
  single.left = 30;
  single.right = 40;
  single.colour = colours[2];
  // One frame at speed 0, so time must make no difference to it.
  single.spriteData = 64;
  AppendQuad(&still, single);
  sprite.insert(sprite.end(), still.begin(), still.end());
  // The frame is the whole part of time * 102 / 1024, wrapped at four. Time 11 gives 1.10, so
  // frame 1; 20.5 gives 2.04, so frame 2; 40 gives 3.98, still frame 3; 41.2 gives 4.10, which
  // wraps to frame 0.
  const struct {
    float time;
    int frame;
  } cases[] = {{0, 0}, {11, 1}, {20.5f, 2}, {40, 3}, {41.2f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    const std::vector<uint32_t> p = Draw(1, sprite, [&] { F("u_fTime", {c.time}); });
    EXPECT_EQ(At(p, 5, 5), colours[c.frame]) << Picture(p);
    // The still sprite has the colour of frame 2, so when that frame shows, 100 + 100 pixels
    // match. In the other cases a count of 100 shows that no second frame is drawn.
    EXPECT_EQ(BoundsOf(p, [&](uint32_t v) { return v == colours[c.frame]; }).count,
              100 + (c.frame == 2 ? 100 : 0));
    // The static sprite always shows.
    EXPECT_EQ(At(p, 35, 8), colours[2]);
  }
}

TEST_F(InkstandShaderTest, TheWaveMovesOnlyMarkedQuadsAndNoFurtherThanItsAmplitude) {
  const Box plain = BoundsOf(Draw(1, Quad()), [](uint32_t v) { return v != 0; });
  ASSERT_EQ(plain.count, 100);
  const float fields[20] = {4,    50, 0.2f, 2,    0.4f, 0.5f, 0.01f, 40,   0.15f, 0.4f,
                            0.1f, 1,  0.5f, 0.2f, 0.3f, 180,  255,   0.8f, 1.2f,  0.4f};
  const std::vector<float> data(std::begin(fields), std::end(fields));
  QuadSpec waving;
  waving.flags = 2;
  // Rows 11 to 20 leave space for four pixels each way. At the default top of 3 an upward move
  // could be cut off by the target's edge, and the height check below would fail.
  waving.top += 8;  // room to move both ways
  waving.bottom += 8;
  QuadSpec still = waving;
  still.flags = 0;
  const Box rest = BoundsOf(Draw(1, Quad(still)), [](uint32_t v) { return v != 0; });
  int largest = 0;
  for (float scale : {1.0f, 0.5f})
    for (float time : {0.0f, 3.0f, 7.5f, 12.0f, 20.0f, 31.0f}) {
      SCOPED_TRACE(std::to_string(scale) + " at " + std::to_string(time));
      auto uniforms = [&] {
        F("u_fTime", {time});
        FArray("u_aDataFields", data);
      };
      // Both copies take the scale. The marked quad must swing less at 0.5, while the unmarked one
      // must still match the box drawn at the default scale, as the scale bears on the effect and
      // not on the quad's size.
      QuadSpec w = waving, s = still;
      w.scale = s.scale = scale;
      const Box moved = BoundsOf(Draw(1, Quad(w), uniforms), [](uint32_t v) { return v != 0; });
      // The movement is purely vertical: the columns stay and the height doesn't change.
      EXPECT_EQ(moved.left, rest.left);
      EXPECT_EQ(moved.right, rest.right);
      EXPECT_EQ(moved.bottom - moved.top, rest.bottom - rest.top);
      const int shift = std::abs(moved.top - rest.top);
      // The amplitude is the first data field, 4, times the scale: at most 4 pixels at scale 1 and
      // 2 pixels at 0.5.
      EXPECT_LE(shift, int(std::ceil(4 * scale)));
      largest = std::max(largest, shift);
      EXPECT_EQ(BoundsOf(Draw(1, Quad(s), uniforms), [](uint32_t v) { return v != 0; }), rest);
    }
  // Without this a wave that never moved would pass the checks above. It looks at the largest
  // shift of the twelve draws, since a single moment may fall near the wave's zero.
  EXPECT_GE(largest, 2);  // the wave does move
}

// The standard values of the effects, at their positions.
const std::vector<float> kStandardFields = {4,    50,    0.2f, 2,    0.4f, 0.5f, 0.01f,
                                            40,   0.15f, 0.4f, 0.1f, 1,    0.5f, 0.2f,
                                            0.3f, 180,   255,  0.8f, 1.2f, 0.4f};

TEST_F(InkstandShaderTest, MovingEffectsAreBoundedRepeatableAndOffWithoutTheirBit) {
  // Ten pixels wide and at least ten from the target's edges, so the largest reach of 3 is never
  // cut off. The pulse gives 5 * 1.4 = 7 from the centre, 2 more than at rest, plus one for
  // rounding.
  QuadSpec base{.left = 20, .top = 10, .right = 30, .bottom = 20};
  const Box rest = BoundsOf(Draw(1, Quad(base)), [](uint32_t v) { return v != 0; });
  const struct {
    const char* name;
    int bit;
    int reach;  // pixels the box may grow by on each side
  } cases[] = {
      {"shake", 2, 3},   // 2 x scale, rounding
      {"wobble", 4, 3},  // 40 degrees: corners within 5 sqrt 2 of the centre
      {"pulse", 5, 3},   // up to 1.4 times
      {"wheel", 6, 2},   // 1 x scale
      {"jitter", 8, 2},  // up to 1.2 times
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuadSpec marked = base;
    // The bit number becomes the flag value, so shake is 4 and jitter is 256. One bit at a time
    // keeps an effect from hiding behind another.
    marked.flags = float(1 << c.bit);
    bool movedOnce = false;
    for (float time : {0.0f, 2.5f, 6.0f, 13.0f, 27.0f, 64.0f}) {
      SCOPED_TRACE(time);
      auto uniforms = [&] {
        F("u_fTime", {time});
        FArray("u_aDataFields", kStandardFields);
      };
      const std::vector<uint32_t> once = Draw(1, Quad(marked), uniforms);
      EXPECT_EQ(Draw(1, Quad(marked), uniforms), once);  // a function of the time alone
      const Box b = BoundsOf(once, [](uint32_t v) { return v != 0; });
      ASSERT_GT(b.count, 0) << Picture(once);
      EXPECT_GE(b.left, rest.left - c.reach) << Picture(once);
      EXPECT_LE(b.right, rest.right + c.reach) << Picture(once);
      EXPECT_GE(b.top, rest.top - c.reach) << Picture(once);
      EXPECT_LE(b.bottom, rest.bottom + c.reach) << Picture(once);
      // Gathered over the six times, because an effect may happen to be at rest at one of them.
      movedOnce = movedOnce || !(b == rest);
      // The same uniforms with no flag set: the parameters alone must not move a quad.
      EXPECT_EQ(BoundsOf(Draw(1, Quad(base), uniforms), [](uint32_t v) { return v != 0; }), rest);
    }
    EXPECT_TRUE(movedOnce);
  }
}

TEST_F(InkstandShaderTest, ColourEffectsTakeOverTheVertexColour) {
  // The cycle's colour bytes are hues: all 0 is red at full saturation and value, opaque
  // whatever the fourth byte; the saturation and value come from its parameters.
  std::vector<float> pale = kStandardFields;
  // Fields 15 and 16 are the cycle's saturation and value, on a scale of 0 to 255. The standard
  // 180 and 255 turn red into (255, 75, 75), since 255 - 180 = 75. Without saturation the hue
  // drops out, and a value of 128 gives the grey (128, 128, 128).
  pale[15] = 0;    // no saturation
  pale[16] = 128;  // half value
  const struct {
    const char* name;
    float flags;
    uint32_t colour;
    std::vector<float> fields;
    uint32_t want;
  } cases[] = {
      {"cycle of red hues", 128, 0x00000000u, kStandardFields, Rgba(255, 75, 75, 255)},
      {"cycle, grey", 128, 0x00000000u, pale, Rgba(128, 128, 128, 255)},
      {"no effect", 0, 0xFF00FF00u, kStandardFields, Rgba(0, 255, 0, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuadSpec q;
    q.flags = c.flags;
    q.colour = c.colour;
    const std::vector<uint32_t> p = Draw(1, Quad(q), [&] {
      F("u_fTime", {0});
      FArray("u_aDataFields", c.fields);
    });
    EXPECT_TRUE(Near(At(p, 5, 5), c.want, 2)) << std::hex << At(p, 5, 5);
  }
  // The rainbow moves the colour with time, by at most its weight.
  QuadSpec rainbow;
  // Bit 3 marks the rainbow. White is used so that a change of hue can only lower a channel, which
  // makes the bound below simple.
  rainbow.flags = 8;
  rainbow.colour = 0xFFFFFFFFu;
  std::set<uint32_t> seen;
  for (float time : {0.0f, 20.0f, 40.0f, 60.0f}) {
    const uint32_t c = At(Draw(1, Quad(rainbow),
                               [&] {
                                 F("u_fTime", {time});
                                 FArray("u_aDataFields", kStandardFields);
                               }),
                          5, 5);
    seen.insert(c);
    // Mixing white half and half with a hue leaves a channel at 255 / 2 = 127.5 or more; 126
    // allows for rounding. The loop stops before the alpha byte, which is checked by itself and
    // must stay opaque.
    for (int shift = 0; shift < 24; shift += 8) EXPECT_GE(c >> shift & 0xFF, 126u) << time;
    EXPECT_EQ(c >> 24, 255u);
  }
  // Four times must give at least three colours, so a rainbow that ignores the time fails.
  EXPECT_GE(seen.size(), 3u);
}

TEST_F(InkstandShaderTest, AHalfRevealedCharacterIsOffsetScaledAndFaded) {
  QuadSpec q{.left = 20, .top = 4, .right = 30, .bottom = 14};
  // Character 0, so the first window of 0.5 leaves it half revealed.
  q.packed = 1;
  const struct {
    const char* name;
    std::vector<float> position, scale;
    float rotation;
    // Half of the offset 10 moves rows 4 to 13 down to 9 to 18. At half size the quad spans 22.5
    // to 27.5 across and 6.5 to 11.5 down, so its edges run through pixel centres; the boxes
    // record which side the rasteriser fills, columns 22 to 26 and rows 7 to 11.
    Box box;
    uint32_t alpha;
  } cases[] = {
      // Progress 0.5 with the linear curve: half the start offset, half way to full size.
      {"offset", {0, 10}, {1, 1}, 0, {20, 9, 29, 18, 100}, 128},
      {"scale", {0, 0}, {0, 0}, 0, {22, 7, 26, 11, 25}, 128},
      {"a full turn is no turn", {0, 0}, {1, 1}, 720, {20, 4, 29, 13, 100}, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> p = Draw(1, Quad(q), [&] {
      I("u_iTypewriterMethod", 1);
      // A duration of 1 spreads the fade over the whole reveal, so at progress 0.5 the alpha is
      // 128. Half of the 720 degrees in the last case is 360, which leaves the quad where it was.
      F("u_fTypewriterAlphaDuration", {1});
      F("u_vTypewriterStartPos", c.position);
      F("u_vTypewriterStartScale", c.scale);
      F("u_fTypewriterStartRotation", {c.rotation});
      FArray("u_fTypewriterWindowArray", {0.5f, 0, 0, 0, 0, 0, 0, 0});
    });
    const Box b = BoundsOf(p, [](uint32_t v) { return v != 0; });
    EXPECT_EQ(b, c.box) << b.left << "," << b.top << "-" << b.right << "," << b.bottom << " "
                        << b.count << "\n"
                        << Picture(p);
    const uint32_t centre = At(p, (c.box.left + c.box.right) / 2, (c.box.top + c.box.bottom) / 2);
    // Blending onto the clear target multiplies the source alpha by itself: 128 * 128 / 255 is
    // about 64, and that is what the target holds.
    EXPECT_NEAR(double(centre >> 24), double(c.alpha * c.alpha / 255), 2.0);
  }
}

TEST_F(InkstandShaderTest, TypingInWithEveryWindowAtTwoShowsTheFirstTwoCharacters) {
  std::vector<TextVertex> text;
  for (int i = 0; i < 4; ++i) {
    QuadSpec q;
    // The quads start at x = 2, 14, 26 and 38, so they don't overlap and each has its centre
    // column at 7 + 12 * i.
    q.left = 2.0f + 12 * i;
    q.right = q.left + 10;
    // The thousands hold the character's index, which the shader compares with the window: at 2,
    // characters 0 and 1 have been passed and 2 and 3 have not.
    q.packed = float(i * 1000 + 1);
    AppendQuad(&text, q);
  }
  const struct {
    int method;
    std::vector<float> windows;
    std::vector<bool> shown;
  } cases[] = {
      {0, {2, 2, 2, 2, 2, 2, 2, 2}, {true, true, true, true}},
      {1, {2, 2, 2, 2, 2, 2, 2, 2}, {true, true, false, false}},
      {1, {0, 0, 0, 0, 0, 0, 0, 0}, {false, false, false, false}},
      {1, {0, 0, 3, 3, 0, 0, 0, 0}, {true, true, true, false}},    // the largest window counts
      {16, {2, 2, 2, 2, 2, 2, 2, 2}, {false, false, true, true}},  // typing out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const std::vector<uint32_t> p = Draw(1, text, [&] {
      // 0 switches the typewriter off, so every character shows whatever the windows hold. 1 types
      // in, and 16 types out, which turns the result round: the characters already passed are the
      // hidden ones.
      I("u_iTypewriterMethod", c.method);
      F("u_fTypewriterAlphaDuration", {1});
      F("u_vTypewriterStartScale", {1, 1});
      FArray("u_fTypewriterWindowArray", c.windows);
    });
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(At(p, 7 + 12 * i, 8), c.shown[size_t(i)] ? Rgba(255, 0, 0, 255) : 0u) << i << "\n"
                                                                                      << Picture(p);
  }
}

TEST_F(InkstandShaderTest, AStraightCurveAlongXDrawsThePlainQuad) {
  // Three control points after a start at the origin. With even spacing the cubic reduces to x =
  // 300 * t, y = 0, so a quad coded with t = 7 / 300 comes back to a centre of x = 7.
  const std::vector<float> straight = {100, 0, 200, 0, 300, 0};
  for (const QuadSpec& q :
       {QuadSpec{}, QuadSpec{.left = 20, .top = 10, .right = 27, .bottom = 30}}) {
    // Uniforms stay with their program: the plain quad is drawn without the curve.
    const Box plain = BoundsOf(Draw(1, Quad(q),
                                    [&] {
                                      FArray("u_aBezier", {0, 0, 0, 0, 0, 0});
                                    }),
                               [](uint32_t v) { return v != 0; });
    std::vector<TextVertex> coded = Quad(q);
    CurveCode(&coded, 300);
    const std::vector<uint32_t> pixels = Draw(1, coded, [&] { FArray("u_aBezier", straight); });
    const Box curved = BoundsOf(pixels, [](uint32_t v) { return v != 0; });
    SCOPED_TRACE(Picture(pixels));
    // One pixel of play, since the position passes through a division by the length and the curve
    // before it reaches the pixel grid.
    EXPECT_LE(std::abs(curved.left - plain.left), 1);
    EXPECT_LE(std::abs(curved.right - plain.right), 1);
    EXPECT_LE(std::abs(curved.top - plain.top), 1);
    EXPECT_LE(std::abs(curved.bottom - plain.bottom), 1);
    // The bounds alone would also accept a thin or slanted shape, so at least four fifths of the
    // area must be filled.
    EXPECT_GT(curved.count, plain.count * 8 / 10);
  }
  // A curve that is not in use leaves the positions as they are: t-coded vertices collapse.
  std::vector<TextVertex> coded = Quad();
  // The four vertices now share one position and nothing spreads them out again, so the quad has
  // no area and draws no pixel.
  CurveCode(&coded, 300);
  EXPECT_EQ(BoundsOf(Draw(1, coded,
                          [&] {
                            FArray("u_aBezier", {0, 0, 0, 0, 0, 0});
                          }),
                     [](uint32_t v) { return v != 0; })
                .count,
            0);
}

// ---- Distance fields -------------------------------------------------------------------

// A 64 x 64 distance texture of the square of texels 16 to 48, all three channels alike,
// 0.5 + distance / range, the distance in texels (positive inside).
std::vector<uint32_t> SquareField(float range) {
  std::vector<uint32_t> texels(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Distances are taken at texel centres. Texel 16 has its centre at 16.5, half a texel inside
      // the left edge, which gives 0.5 + 0.5 / 4 = 0.625; texel 15 lies half a texel outside and
      // gives 0.375.
      const float px = x + 0.5f, py = y + 0.5f;
      // Negative inside the square and positive outside, per axis. Inside, the larger of the two
      // belongs to the nearest edge; outside, the positive parts form the distance to the edge or
      // corner.
      const float dx = std::max(16 - px, px - 48), dy = std::max(16 - py, py - 48);
      float d;
      if (dx <= 0 && dy <= 0)
        d = -std::max(dx, dy);  // inside: to the nearest edge
      else
        d = -std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
      // With a range of 4 the value saturates two texels from the edge, so the field says nothing
      // about distances beyond that.
      const float v = std::clamp(0.5f + d / range, 0.0f, 1.0f);
      const uint32_t b = uint32_t(std::lround(v * 255));
      texels[size_t(y) * 64 + size_t(x)] = b | b << 8 | b << 16 | 255u << 24;
    }
  return texels;
}

// The square's field, range 4, drawn with the MSDF text shader: texels 8 to 40 across and
// 8 to 24 down, twice enlarged over the whole target, so that the square's left edge lies
// at x = 16 and its top edge at y = 16.
class InkstandShaderField : public InkstandShaderTest {
 protected:
  void SetUp() override {
    InkstandShaderTest::SetUp();
    field_ = SurfaceWith(64, 64, SquareField(4));
  }
  void TearDown() override {
    // Freed before the base class takes down the surfaces and shaders it set up.
    Surface_Free(field_, true);
    InkstandShaderTest::TearDown();
  }
  template <typename U>
  std::vector<uint32_t> DrawField(U more) {
    QuadSpec q{.left = 0, .top = 0, .right = 64, .bottom = 32, .colour = 0xFFFFFFFFu};
    // 32 texels across 64 pixels and 16 texels down 32 pixels. The square reaches to texel 48,
    // past both ends of this window, so its right and bottom edges are out of view.
    q.u0 = q.v0 = 8 / 64.0f;
    q.u1 = 40 / 64.0f;
    q.v1 = 24 / 64.0f;
    LinearFiltering(true);  // as the page sets it around distance-field buffers
    std::vector<uint32_t> p = Draw(
        2, Quad(q),
        [&] {
          F("u_vTexel", {1 / 64.0f, 1 / 64.0f});
          F("u_fMSDFRange", {4});
          F("u_vOutputSize", {float(kWidth), float(kHeight)});
          // Runs after the defaults, so a test can replace them; the shadow test does this with
          // the output size.
          more();
        },
        Surface_GetTexture(field_));
    // Turned off before the pixels are returned, so a failing check in the caller can't leave
    // filtering on.
    LinearFiltering(false);
    return p;
  }
  int32_t field_ = -1;
};

TEST_F(InkstandShaderField, ASquareHasSharpEdgesAndItsBorder) {
  auto draw = [&](float border) {
    return DrawField([&] {
      // The colour is set even when the thickness is 0, so the plain picture also shows that a
      // border without thickness adds no blue.
      F("u_vBorderColour", {0, 0, 1});
      F("u_fBorderThickness", {border});
    });
  };
  const uint32_t white = Rgba(255, 255, 255, 255), blue = Rgba(0, 0, 255, 255);
  const std::vector<uint32_t> plain = draw(0);
  // Along a row and a column far from the corner: opaque from one pixel inside, clear
  // from one pixel outside.
  for (int x : {17, 20, 40, 63})
    EXPECT_TRUE(Near(At(plain, x, 28), white, 2)) << x << "\n" << Picture(plain);
  for (int x : {0, 8, 14}) EXPECT_EQ(At(plain, x, 28) >> 24, 0u) << x << "\n" << Picture(plain);
  for (int y : {17, 20, 31}) EXPECT_TRUE(Near(At(plain, 40, y), white, 2)) << y;
  for (int y : {0, 8, 14}) EXPECT_EQ(At(plain, 40, y) >> 24, 0u) << y;
  // The pixels next to the edge are all but decided.
  EXPECT_GE(At(plain, 16, 28) >> 24, 250u);
  // Pixel 15 has its centre at 15.5, which falls on texel 8 + 15.5 / 2 = 15.75. That is a quarter
  // texel, or half a screen pixel, outside the edge, and pixel 16 lies as far inside. The edge
  // must therefore be no more than about a pixel wide.
  EXPECT_LE(At(plain, 15, 28) >> 24, 5u);

  const std::vector<uint32_t> bordered = draw(2);
  // The ring: two pixels outside the edge (the one next to it keeps a trace of the fill,
  // as the field's bytes round the distance).
  for (int x : {14, 15})
    EXPECT_TRUE(Near(At(bordered, x, 28), blue, 5)) << x << " " << std::hex << At(bordered, x, 28);
  for (int y : {14, 15})
    EXPECT_TRUE(Near(At(bordered, 40, y), blue, 5)) << y << " " << std::hex << At(bordered, 40, y);
  // Columns up to 12 lie beyond the ring, which ends at 16 - 2 = 14. Column 13 is left out, being
  // the ring's own soft edge.
  for (int x : {0, 8, 12}) EXPECT_LE(At(bordered, x, 28) >> 24, 5u) << x;
  for (int y : {0, 8, 12}) EXPECT_LE(At(bordered, 40, y) >> 24, 5u) << y;
  // The border grows outward, so the fill keeps its full extent and its colour.
  for (int x : {17, 40}) EXPECT_TRUE(Near(At(bordered, x, 28), white, 2)) << x;
}

TEST_F(InkstandShaderField, TheShadowFallsByItsOffsetInPixels) {
  auto draw = [&](float offset, float outputWidth, bool vertical = false) {
    return DrawField([&] {
      F("u_fBorderThickness", {0});
      F("u_vShadowColour", {0, 1, 0, 1});
      // The offset goes to one axis at a time, so swapped axes would show in the wrong picture.
      F("u_vShadowOffset", {vertical ? 0 : offset, vertical ? offset : 0});
      F("u_vOutputSize", {outputWidth, float(kHeight)});
    });
  };
  // Three pixels to the left: the shadow shows beside the left edge (x = 16).
  const std::vector<uint32_t> left = draw(-3, kWidth);
  for (int x : {14, 15})
    EXPECT_TRUE(Near(At(left, x, 28), Rgba(0, 255, 0, 255), 5))
        << x << " " << std::hex << At(left, x, 28);
  EXPECT_GE(At(left, 13, 28) >> 24, 240u);  // its edge, all but decided
  // The shadow's left edge is at 16 - 3 = 13, so columns up to 12 must be clear.
  for (int x : {0, 8, 12}) EXPECT_LE(At(left, x, 28) >> 24, 5u) << x;
  // Inside the square the glyph lies over its shadow, so no green shows through.
  EXPECT_TRUE(Near(At(left, 30, 28), Rgba(255, 255, 255, 255), 2));
  // Three pixels up: above the top edge (y = 16).
  const std::vector<uint32_t> up = draw(-3, kWidth, true);
  for (int y : {14, 15})
    EXPECT_TRUE(Near(At(up, 40, y), Rgba(0, 255, 0, 255), 5)) << y << "\n" << Picture(up);
  for (int y : {0, 8, 12}) EXPECT_LE(At(up, 40, y) >> 24, 5u) << y;
  // Column 10 lies left of the square. An upward shift must leave it clear; a shift that leaked
  // into x could colour it.
  EXPECT_LE(At(up, 10, 28) >> 24, 5u);
  // To the right it hides under the glyph; without an output size there is none.
  for (const std::vector<uint32_t>& p : {draw(3, kWidth), draw(-3, 0)})
    for (int x : {12, 13, 14, 15}) EXPECT_LE(At(p, x, 28) >> 24, 5u) << x << "\n" << Picture(p);
}

// ---- Outline ---------------------------------------------------------------------------

TEST_F(InkstandShaderTest, TheOutlineOfOneTexelReachesItsSize) {
  // A 16 x 16 glyph surface with one opaque white texel at (8, 8), drawn at (20, 8).
  std::vector<uint32_t> glyph(16 * 16, 0);
  // Drawn at (20, 8), this texel lands on pixel (28, 16), the centre for the distances below.
  glyph[8 * 16 + 8] = 0xFFFFFFFFu;
  const int32_t source = SurfaceWith(16, 16, glyph);
  for (int samples : {16, 32}) {
    SCOPED_TRACE(samples);
    // Sets up the pass by hand instead of calling Draw, because the outline program takes the
    // renderer's ordinary textured quads and not the text vertices.
    CallBuiltin("surface_set_target", {RValue(target_)});
    GR_D3D_Clear(0, 1.0f, 0, 7);
    // The setters below look their names up through shader_, so it has to name the same program as
    // Shader_Set.
    shader_ = 0;
    Shader_Set(0);
    I("u_iOutlineSize", 2);
    I("u_iOutlineSamples", samples);
    F("u_vOutlineColor", {0, 0, 1});
    // One texel of the 16 x 16 source in texture coordinates, which lets an outline size given in
    // texels become a sampling distance.
    F("u_vTexel", {1 / 16.0f, 1 / 16.0f});
    Surface_DrawSimple(source, 20, 8);
    GR_VertexBuilder_Flush();
    Shader_Reset();
    CallBuiltin("surface_reset_target", {});
    const std::vector<uint32_t> p = Pixels(target_);
    // The glyph's own texel keeps its colour; the outline fills only the surroundings.
    EXPECT_EQ(At(p, 28, 16), 0xFFFFFFFFu) << Picture(p);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // The eight neighbours lie at most 1.41 away and must be solid outline; from 2.5 on
        // nothing may be drawn. The pixels between, such as those at distance 2, depend on where
        // the samples fall and aren't checked.
        const double d = std::hypot(x - 28, y - 16);
        const uint32_t a = At(p, x, y) >> 24;
        if (d <= 1.5 && d > 0) {
          EXPECT_EQ(At(p, x, y), Rgba(0, 0, 255, 255)) << x << "," << y << "\n" << Picture(p);
        }
        if (d >= 2.5) {
          EXPECT_EQ(a, 0u) << x << "," << y << "\n" << Picture(p);
        }
      }
  }
  // Size 0 leaves the glyph alone.
  CallBuiltin("surface_set_target", {RValue(target_)});
  GR_D3D_Clear(0, 1.0f, 0, 7);
  Shader_Set(0);
  // The sample count, colour and texel size stay in the program from the loop above, so the size
  // alone has to switch the outline off. Exactly one pixel, the glyph's texel, must remain.
  I("u_iOutlineSize", 0);
  Surface_DrawSimple(source, 20, 8);
  GR_VertexBuilder_Flush();
  Shader_Reset();
  CallBuiltin("surface_reset_target", {});
  EXPECT_EQ(BoundsOf(Pixels(target_), [](uint32_t v) { return v != 0; }).count, 1);
  Surface_Free(source, true);
}

}  // namespace
