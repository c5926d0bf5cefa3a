// The GPU device: capabilities, shader creation and its failures, input layouts, program
// reflection and constant-buffer slots, the swap chain, and device loss with re-creation.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/swap_chain.h"
#include "support/child_process.h"
#include "support/gpu_fixture.h"
#include "support/test_support.h"

namespace {

using kvtest::GlslBytecode;
using kvtest::Rgba;

class GpuDeviceTest : public kvtest::GpuTest {
 protected:
  // Creates a shader and checks the result against the expected one. The function returns a value,
  // so it can use EXPECT but not ASSERT; a test that goes on to use the shader has to assert the
  // pointer itself.
  std::shared_ptr<GpuVertexShader> Vs(const std::string& src, std::vector<GpuShaderInput> in,
                                      GpuResult expect = GpuResult::kOk) {
    std::string b = GlslBytecode(src);
    std::shared_ptr<GpuVertexShader> vs;
    EXPECT_EQ(device().CreateVertexShader(b.data(), b.size(), in.data(),
                                          static_cast<int>(in.size()), &vs),
              expect)
        << device().last_error();
    return vs;
  }
  std::shared_ptr<GpuPixelShader> Ps(const std::string& src, GpuResult expect = GpuResult::kOk) {
    std::string b = GlslBytecode(src);
    std::shared_ptr<GpuPixelShader> ps;
    // On failure the pointer stays null and the device's last error explains why, so tests that
    // expect a failure read the message straight after this call.
    EXPECT_EQ(device().CreatePixelShader(b.data(), b.size(), &ps), expect) << device().last_error();
    return ps;
  }
  // Binds the pair, its layout and a buffer of bare 12-byte positions for the draws to come.
  void UsePositions(const std::shared_ptr<GpuBuffer>& vb,
                    const std::shared_ptr<GpuInputLayout>& layout,
                    const std::shared_ptr<GpuVertexShader>& vs,
                    const std::shared_ptr<GpuPixelShader>& ps, GpuTopology topology) {
    // Three floats of 4 bytes make the stride of 12, with the first vertex at the start of the
    // buffer.
    uint32_t stride = 12, offset = 0;
    ctx().SetVertexBuffers(0, 1, &vb, &stride, &offset);
    ctx().SetInputLayout(layout);
    ctx().SetVertexShader(vs);
    ctx().SetPixelShader(ps);
    ctx().SetPrimitiveTopology(topology);
  }
};

// The attribute locations line up with the list of shader inputs given at creation: location 0
// takes its first entry and location 1 its second.
const char* kPosColorVs = R"(#version 330 core
layout(location = 0) in vec3 pos;
layout(location = 1) in vec4 col;
out vec4 c;
void main() { gl_Position = vec4(pos, 1.0); c = col; }
)";
const char* kColorPs = R"(#version 330 core
in vec4 c;
out vec4 o;
void main() { o = c; }
)";

// llvmpipe is Mesa's software rasterizer. The exact pixel values in the other tests are expected
// from it, so this test names the adapter when a machine picks another one.
TEST_F(GpuDeviceTest, ReportsTheSoftwareAdapterAndItsLimits) {
  EXPECT_NE(device().adapter_description().find("llvmpipe"), std::string::npos)
      << device().adapter_description();
  EXPECT_TRUE(device().is_software_rasterizer());
  EXPECT_TRUE(device().has_clip_control());
  EXPECT_GE(device().max_texture_size(), 8192);
  // One sample gives one quality level, while zero levels is the answer for a sample count that
  // cannot be used.
  EXPECT_EQ(device().CheckMultisampleQualityLevels(GpuFormat::kRGBA8Unorm, 1), 1u);
  EXPECT_EQ(device().CheckMultisampleQualityLevels(GpuFormat::kRGBA8Unorm, 64), 0u);
}

TEST_F(GpuDeviceTest, ShaderBytecodeWithoutTheTagFailsWithAMessage) {
  std::string src = kColorPs;  // GLSL, but without "GL33" in front
  std::shared_ptr<GpuPixelShader> ps;
  EXPECT_EQ(device().CreatePixelShader(src.data(), src.size(), &ps), GpuResult::kInvalidArg);
  EXPECT_EQ(ps, nullptr);
  EXPECT_NE(device().last_error().find("\"GL33\""), std::string::npos) << device().last_error();
  std::shared_ptr<GpuVertexShader> vs;
  // These bytes start like a compiled Direct3D shader. They are turned away for lacking the tag,
  // and the message names the call that failed.
  const char dxbc[] = "DXBC\x01\x02\x03\x04";
  GpuShaderInput in[] = {{"POSITION", 0}};
  EXPECT_EQ(device().CreateVertexShader(dxbc, sizeof dxbc, in, 1, &vs), GpuResult::kInvalidArg);
  EXPECT_NE(device().last_error().find("CreateVertexShader"), std::string::npos);
  // A null pointer with length zero is reported as a bad argument in the same way.
  EXPECT_EQ(device().CreatePixelShader(nullptr, 0, &ps), GpuResult::kInvalidArg);
}

TEST_F(GpuDeviceTest, SourceThatDoesNotCompileFailsWithTheCompilerLog) {
  // The tag is present here, so the source gets as far as the compiler. The device's own sentence
  // and the compiler's log must both be in the message.
  Ps("#version 330 core\nout vec4 o;\nvoid main() { o = undeclared; }\n", GpuResult::kInvalidArg);
  EXPECT_NE(device().last_error().find("pixel shader does not compile"), std::string::npos);
  EXPECT_NE(device().last_error().find("undeclared"), std::string::npos) << device().last_error();
}

TEST_F(GpuDeviceTest, VertexInputBeyondTheInputListFails) {
  // The shader reads locations 0 and 1 but the list has a single entry, so nothing describes
  // `col`, and the message gives that name.
  Vs(kPosColorVs, {{"POSITION", 0}}, GpuResult::kInvalidArg);
  EXPECT_NE(device().last_error().find("col"), std::string::npos) << device().last_error();
}

// An element feeds an input when its semantic name matches, ignoring case, its index is equal and
// its format yields the type the shader reads. The order of the elements does not matter, and each
// shader input needs a match.
TEST_F(GpuDeviceTest, InputLayoutMatchesSemanticAndIndex) {
  auto vs = Vs(kPosColorVs, {{"POSITION", 0}, {"COLOR", 0}});
  ASSERT_TRUE(vs);
  struct Case {
    const char* name;
    std::vector<GpuVertexElement> elements;
    bool ok;
  } cases[] = {
      {"both present",
       {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0}, {"COLOR", 0, GpuFormat::kRGBA8Unorm, 0, 12}},
       true},
      {"names without regard to case, extra elements ignored",
       {{"color", 0, GpuFormat::kRGBA8Unorm, 0, 12},
        {"Position", 0, GpuFormat::kRGB32Float, 0, 0},
        {"TEXCOORD", 0, GpuFormat::kRG32Float, 0, 16}},
       true},
      {"colour missing", {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0}}, false},
      {"colour with another index",
       {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0}, {"COLOR", 1, GpuFormat::kRGBA8Unorm, 0, 12}},
       false},
      {"integer element for a float input",
       {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0}, {"COLOR", 0, GpuFormat::kRGBA8Uint, 0, 12}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<GpuInputLayout> layout;
    GpuResult r = device().CreateInputLayout(c.elements.data(), static_cast<int>(c.elements.size()),
                                             *vs, &layout);
    EXPECT_EQ(r == GpuResult::kOk, c.ok) << device().last_error();
    // The layout is filled in exactly when the call succeeds, so a failure cannot leave a
    // half-made one.
    EXPECT_EQ(layout != nullptr, c.ok);
  }
  std::shared_ptr<GpuInputLayout> layout;
  GpuVertexElement only_pos[] = {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0}};
  // The result was already covered by the table. This call is repeated for its message, which
  // names the missing input by semantic and index together.
  device().CreateInputLayout(only_pos, 1, *vs, &layout);
  EXPECT_NE(device().last_error().find("COLOR0"), std::string::npos) << device().last_error();
}

// The first block mixes a matrix, an array of vec3 and a single float because these are where
// std140 packing differs from plain C structs.
const char* kReflectVs = R"(#version 330 core
layout(location = 0) in vec3 pos;
layout(std140, row_major) uniform Matrices { mat4 worldviewprojmat; vec3 arr[4]; float tail; };
layout(std140) uniform Offsets { vec4 offset; };
out vec4 c;
void main() {
  gl_Position = vec4(pos, 1.0) * worldviewprojmat + offset + vec4(arr[3], tail);
  c = vec4(1.0);
}
)";
// The second block has an instance name, which GL puts nowhere in the slots but which changes how
// its members are written in the source.
const char* kReflectPs = R"(#version 330 core
// uniform NotABlock { float x; };  (commented out: not a declaration)
uniform sampler2D base;
uniform sampler2D extra[2];
layout(std140) uniform PixelFirst { vec4 tint; };
layout(std140) uniform PixelSecond { int flags; float scale; vec2 pad; } second;
in vec4 c;
out vec4 o;
void main() {
  o = c * tint * texture(base, vec2(0.5)) * texture(extra[1], vec2(0.5)) * second.scale
      + float(second.flags);
}
)";

// Blocks are listed with the vertex stage first and in the order they are declared, and slot
// numbers start again at 0 for the pixel stage. Callers bind by these slots, so a change in the
// order would feed the wrong data.
TEST_F(GpuDeviceTest, ReflectionGivesBlocksByStageAndSlotWithMemberLayout) {
  auto vs = Vs(kReflectVs, {{"POSITION", 0}});
  auto ps = Ps(kReflectPs);
  ASSERT_TRUE(vs && ps);
  GpuProgramReflection r;
  ASSERT_EQ(device().ReflectProgram(*vs, *ps, &r), GpuResult::kOk) << device().last_error();
  ASSERT_EQ(r.constant_buffers.size(), 4u);
  const GpuConstantBufferInfo& m = r.constant_buffers[0];
  EXPECT_EQ(m.name, "Matrices");
  EXPECT_EQ(m.stage, GpuShaderStage::kVertex);
  EXPECT_EQ(m.slot, 0u);
  EXPECT_EQ(m.size, 144u);  // 64 + 4 x 16 + 16
  ASSERT_EQ(m.members.size(), 3u);
  EXPECT_EQ(m.members[0].name, "worldviewprojmat");
  EXPECT_EQ(m.members[0].offset, 0u);
  EXPECT_EQ(m.members[0].size, 64u);
  EXPECT_EQ(m.members[0].columns, 4u);
  EXPECT_EQ(m.members[0].rows, 4u);
  EXPECT_TRUE(m.members[0].row_major);
  EXPECT_EQ(m.members[1].name, "arr");
  EXPECT_EQ(m.members[1].offset, 64u);
  // The element count tells an array from a single value: `arr` reports 4, while the plain float
  // `tail` reports 0.
  EXPECT_EQ(m.members[1].elements, 4u);
  EXPECT_EQ(m.members[1].columns, 3u);
  EXPECT_EQ(m.members[1].size, 60u);  // three 16-byte registers and a last float3
  EXPECT_EQ(m.members[2].name, "tail");
  // The array takes 4 * 16 = 64 bytes from offset 64, and std140 does not let a later member use
  // its last padding, so `tail` starts at 128. The block is then rounded up to 144.
  EXPECT_EQ(m.members[2].offset, 128u);
  EXPECT_EQ(m.members[2].elements, 0u);
  EXPECT_EQ(r.constant_buffers[1].name, "Offsets");
  EXPECT_EQ(r.constant_buffers[1].slot, 1u);
  EXPECT_EQ(r.constant_buffers[2].name, "PixelFirst");
  EXPECT_EQ(r.constant_buffers[2].stage, GpuShaderStage::kPixel);
  EXPECT_EQ(r.constant_buffers[2].slot, 0u);
  const GpuConstantBufferInfo& second = r.constant_buffers[3];
  EXPECT_EQ(second.slot, 1u);
  // `pad` is never read by the shader but still counts, because std140 keeps unused members in
  // place. Names come back bare, as `flags` and not with the block's name in front.
  ASSERT_EQ(second.members.size(), 3u);
  EXPECT_EQ(second.members[0].name, "flags");
  EXPECT_EQ(second.members[0].type, GpuScalarType::kInt);
  EXPECT_EQ(second.members[1].name, "scale");
  EXPECT_EQ(second.members[1].offset, 4u);
  ASSERT_EQ(r.samplers.size(), 2u);
  EXPECT_EQ(r.samplers[0].name, "base");
  EXPECT_EQ(r.samplers[0].slot, 0u);
  // The sampler array is one entry under its plain name, with the slot of its first element, right
  // after `base`.
  EXPECT_EQ(r.samplers[1].name, "extra");
  EXPECT_EQ(r.samplers[1].slot, 1u);
  ASSERT_EQ(r.inputs.size(), 1u);
  EXPECT_EQ(r.inputs[0].semantic, "POSITION");
}

// Each shader compiles by itself, so the failure shows only when the two are paired. A block found
// in both stages would need one slot in each, and a uniform outside any block has no buffer to
// fill it.
TEST_F(GpuDeviceTest, PairsThatCannotBeFedFailToLinkWithAReason) {
  auto vs = Vs(R"(#version 330 core
layout(location = 0) in vec3 pos;
uniform Shared { vec4 a; };
void main() { gl_Position = vec4(pos, 1.0) + a; }
)",
               {{"POSITION", 0}});
  auto shared_ps = Ps(R"(#version 330 core
uniform Shared { vec4 a; };
out vec4 o;
void main() { o = a; }
)");
  auto loose_ps = Ps(R"(#version 330 core
uniform vec4 loose;
out vec4 o;
void main() { o = loose; }
)");
  ASSERT_TRUE(vs && shared_ps && loose_ps);
  GpuProgramReflection r;
  EXPECT_EQ(device().ReflectProgram(*vs, *shared_ps, &r), GpuResult::kInvalidArg);
  EXPECT_NE(device().last_error().find("both stages"), std::string::npos) << device().last_error();
  EXPECT_EQ(device().ReflectProgram(*vs, *loose_ps, &r), GpuResult::kInvalidArg);
  EXPECT_NE(device().last_error().find("loose"), std::string::npos) << device().last_error();
}

TEST_F(GpuDeviceTest, ConstantBufferSlotsFeedTheirStage) {
  // Vertex slot 1 moves the quad, pixel slot 1 colours it; slot 0 of each stage holds a
  // decoy that would show if the slots were mixed up.
  auto vs = Vs(R"(#version 330 core
layout(location = 0) in vec3 pos;
layout(std140) uniform VDecoy { vec4 vdecoy; };
layout(std140) uniform VMove { vec4 move; };
void main() { gl_Position = vec4(pos, 1.0) + move + vdecoy * 0.0; }
)",
               {{"POSITION", 0}});
  auto ps = Ps(R"(#version 330 core
layout(std140) uniform PDecoy { vec4 pdecoy; };
layout(std140) uniform PColour { vec4 colour; };
out vec4 o;
void main() { o = colour + pdecoy * 0.0; }
)");
  ASSERT_TRUE(vs && ps);
  GpuVertexElement el[] = {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0}};
  std::shared_ptr<GpuInputLayout> layout;
  ASSERT_EQ(device().CreateInputLayout(el, 1, *vs, &layout), GpuResult::kOk);
  // A quad over the left half of clip space; the move of +1 in x puts it on the right.
  float quad[] = {-1, 1, 0, 0, 1, 0, -1, -1, 0, 0, -1, 0};
  GpuBufferDesc vbd;
  vbd.byte_width = sizeof quad;
  std::shared_ptr<GpuBuffer> vb;
  ASSERT_EQ(device().CreateBuffer(vbd, quad, &vb), GpuResult::kOk);
  // Makes a constant buffer holding one vec4, 16 bytes, which is exactly the size of each block in
  // these shaders.
  auto cbuf = [&](float a, float b, float c, float d) {
    float v[4] = {a, b, c, d};
    GpuBufferDesc bd;
    bd.byte_width = 16;
    bd.bind_flags = kGpuBindConstantBuffer;
    std::shared_ptr<GpuBuffer> buf;
    EXPECT_EQ(device().CreateBuffer(bd, v, &buf), GpuResult::kOk);
    return buf;
  };
  // If the decoy in slot 0 were taken for the move, the quad would shift by (-5, -5) and leave the
  // view, so a mix-up shows as a target that stays black.
  std::shared_ptr<GpuBuffer> vbufs[2] = {cbuf(-5, -5, 0, 0), cbuf(1, 0, 0, 0)};
  std::shared_ptr<GpuBuffer> pbufs[2] = {cbuf(0, 0, 0, 0), nullptr};
  kvtest::GpuTarget t = MakeTarget(4, 2);
  BindTarget(t);
  float black[4] = {0, 0, 0, 1};
  ctx().ClearRenderTargetView(*t.rtv, black);
  ctx().SetConstantBuffers(GpuShaderStage::kVertex, 0, 2, vbufs);
  // The count is 1, so only slot 0 is bound here. Slot 1 gets its buffer after the update below.
  ctx().SetConstantBuffers(GpuShaderStage::kPixel, 0, 1, pbufs);
  // Updated after binding: the draw sees the new contents.
  std::shared_ptr<GpuBuffer> colour = cbuf(0, 0, 0, 0);
  float green[4] = {0, 1, 0, 1};
  ctx().UpdateSubresource(*colour, nullptr, green);
  ctx().SetConstantBuffers(GpuShaderStage::kPixel, 1, 1, &colour);
  UsePositions(vb, layout, vs, ps, GpuTopology::kTriangleStrip);
  ASSERT_EQ(ctx().Draw(4, 0), GpuResult::kOk) << device().last_error();
  const uint32_t k = Rgba(0, 0, 0, 255), g = Rgba(0, 255, 0, 255);
  // The target is four pixels wide and two high. The quad covers the right half, so each row reads
  // black, black, green, green.
  EXPECT_EQ(ReadRGBA(*t.texture), (std::vector<uint32_t>{k, k, g, g, k, k, g, g}));

  // An empty slot reads zeros; a buffer smaller than its block refuses the draw.
  std::shared_ptr<GpuBuffer> empty;
  // The shader multiplies this block by zero, so the check is that the draw is accepted with
  // nothing bound.
  ctx().SetConstantBuffers(GpuShaderStage::kPixel, 0, 1, &empty);
  EXPECT_EQ(ctx().Draw(4, 0), GpuResult::kOk) << device().last_error();
  GpuBufferDesc small;
  // The block needs 16 bytes and the buffer holds 8, so the draw fails and the message gives the
  // buffer's size.
  small.byte_width = 8;
  small.bind_flags = kGpuBindConstantBuffer;
  std::shared_ptr<GpuBuffer> eight;
  ASSERT_EQ(device().CreateBuffer(small, nullptr, &eight), GpuResult::kOk);
  ctx().SetConstantBuffers(GpuShaderStage::kPixel, 1, 1, &eight);
  EXPECT_EQ(ctx().Draw(4, 0), GpuResult::kFail);
  EXPECT_NE(device().last_error().find("holds 8 bytes"), std::string::npos)
      << device().last_error();
  // The context is shared with later tests, so the undersized buffer is taken off the slot again.
  ctx().SetConstantBuffers(GpuShaderStage::kPixel, 1, 1, &empty);
}

// Constants refilled with the bytes they hold keep the driver's storage; new bytes, whole
// or in part, reach the next draw, and a partial update is never taken for the whole.
TEST_F(GpuDeviceTest, ConstantsRefilledWithTheirBytesStayAndNewOnesReachTheDraw) {
  auto vs = Vs(R"(#version 330 core
layout(location = 0) in vec3 pos;
void main() { gl_Position = vec4(pos, 1.0); }
)",
               {{"POSITION", 0}});
  auto ps = Ps(R"(#version 330 core
layout(std140) uniform PColour { vec4 colour; };
out vec4 o;
void main() { o = colour; }
)");
  ASSERT_TRUE(vs && ps);
  GpuVertexElement el[] = {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0}};
  std::shared_ptr<GpuInputLayout> layout;
  ASSERT_EQ(device().CreateInputLayout(el, 1, *vs, &layout), GpuResult::kOk);
  // The strip covers the whole target, so each draw overwrites both pixels and no clear is needed
  // between the steps.
  float quad[] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0};
  GpuBufferDesc vbd;
  vbd.byte_width = sizeof quad;
  std::shared_ptr<GpuBuffer> vb, colour;
  ASSERT_EQ(device().CreateBuffer(vbd, quad, &vb), GpuResult::kOk);
  GpuBufferDesc bd;
  bd.byte_width = 16;
  bd.bind_flags = kGpuBindConstantBuffer;
  ASSERT_EQ(device().CreateBuffer(bd, nullptr, &colour), GpuResult::kOk);
  kvtest::GpuTarget t = MakeTarget(2, 1);
  BindTarget(t);
  UsePositions(vb, layout, vs, ps, GpuTopology::kTriangleStrip);
  ctx().SetConstantBuffers(GpuShaderStage::kPixel, 0, 1, &colour);
  const float green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1}, red = 1;
  // For a buffer the box counts bytes in x, so 0 to 4 is the first float, the red channel.
  const GpuBox firstFloat{0, 0, 0, 4, 1, 1};
  // Every step states how many uploads it may cause and what the draw must then show. After the
  // partial update green becomes (1, 1, 0, 1), which is yellow. Sending green again must upload,
  // because the bytes now held differ, even though green was the last full update.
  struct Step {
    const char* what;
    const float* data;
    const GpuBox* box;
    uint64_t uploads;
    uint32_t drawn;
  } steps[] = {
      {"new bytes", green, nullptr, 1, Rgba(0, 255, 0, 255)},
      {"the same bytes", green, nullptr, 0, Rgba(0, 255, 0, 255)},
      {"part of it", &red, &firstFloat, 1, Rgba(255, 255, 0, 255)},
      {"the bytes held before the part", green, nullptr, 1, Rgba(0, 255, 0, 255)},
      {"other bytes", blue, nullptr, 1, Rgba(0, 0, 255, 255)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The counter runs on for the whole process, so the test compares it before and after instead
    // of expecting a fixed value.
    const uint64_t before = g_GpuCounters.constant_uploads;
    ctx().UpdateSubresource(*colour, s.box, s.data);
    EXPECT_EQ(g_GpuCounters.constant_uploads - before, s.uploads);
    ASSERT_EQ(ctx().Draw(4, 0), GpuResult::kOk) << device().last_error();
    EXPECT_EQ(ReadRGBA(*t.texture), (std::vector<uint32_t>{s.drawn, s.drawn}));
  }
}

TEST_F(GpuDeviceTest, VertexStageTexturesUseTheirOwnStages) {
  // The vertex stage samples its stage 0 (green); the pixel stage's stage 0 holds red.
  auto vs = Vs(R"(#version 330 core
layout(location = 0) in vec3 pos;
uniform sampler2D vtex;
out vec4 c;
void main() { gl_Position = vec4(pos, 1.0); c = textureLod(vtex, vec2(0.5), 0.0); }
)",
               {{"POSITION", 0}});
  auto ps = Ps(R"(#version 330 core
uniform sampler2D ptex;
in vec4 c;
out vec4 o;
void main() { o = c + texture(ptex, vec2(0.5)) * 0.001; }  // too little to show
)");
  ASSERT_TRUE(vs && ps);
  // Makes a one-pixel texture, with a row of 4 bytes, and returns just its view. The local texture
  // pointer ends here, so the view has to keep the texture alive.
  auto texture = [&](uint32_t colour) {
    GpuTextureDesc d;
    d.width = d.height = 1;
    GpuSubresourceData init{&colour, 4};
    std::shared_ptr<GpuTexture2D> t;
    EXPECT_EQ(device().CreateTexture2D(d, &init, &t), GpuResult::kOk);
    std::shared_ptr<GpuShaderResourceView> v;
    EXPECT_EQ(device().CreateShaderResourceView(t, &v), GpuResult::kOk);
    return v;
  };
  std::shared_ptr<GpuShaderResourceView> green = texture(Rgba(0, 255, 0, 255));
  std::shared_ptr<GpuShaderResourceView> red = texture(Rgba(255, 0, 0, 255));
  // Both views go to index 0, each in its own stage. If the stages shared their slots, the second
  // call would replace the first and the quad would not come out green.
  ctx().SetShaderResources(GpuShaderStage::kVertex, 0, 1, &green);
  ctx().SetShaderResources(GpuShaderStage::kPixel, 0, 1, &red);
  GpuProgramReflection r;
  ASSERT_EQ(device().ReflectProgram(*vs, *ps, &r), GpuResult::kOk) << device().last_error();
  ASSERT_EQ(r.samplers.size(), 2u);
  EXPECT_EQ(r.samplers[0].stage, GpuShaderStage::kVertex);
  EXPECT_EQ(r.samplers[1].stage, GpuShaderStage::kPixel);

  GpuVertexElement el[] = {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0}};
  std::shared_ptr<GpuInputLayout> layout;
  ASSERT_EQ(device().CreateInputLayout(el, 1, *vs, &layout), GpuResult::kOk);
  // One triangle reaching to 3 and -3 covers the whole view from -1 to 1, so no diagonal edge
  // crosses the target.
  float tri[] = {-1, 1, 0, 3, 1, 0, -1, -3, 0};
  GpuBufferDesc vbd;
  vbd.byte_width = sizeof tri;
  std::shared_ptr<GpuBuffer> vb;
  ASSERT_EQ(device().CreateBuffer(vbd, tri, &vb), GpuResult::kOk);
  kvtest::GpuTarget t = MakeTarget(2, 2);
  BindTarget(t);
  UsePositions(vb, layout, vs, ps, GpuTopology::kTriangleList);
  ASSERT_EQ(ctx().Draw(3, 0), GpuResult::kOk) << device().last_error();
  // The red adds 0.001 * 255 = 0.255 of a step, which rounds to 0, while the sampler stays in use.
  EXPECT_EQ(ReadRGBA(*t.texture), std::vector<uint32_t>(4, Rgba(0, 255, 0, 255)));
  std::shared_ptr<GpuShaderResourceView> none;
  // Cleared for the tests that follow, which use the same context.
  ctx().SetShaderResources(GpuShaderStage::kVertex, 0, 1, &none);
}

// Each step changes the state and then reads the message, so the order in which a draw checks its
// state matters: several things are wrong at once in the later steps, and the expected text names
// the one reported first.
TEST_F(GpuDeviceTest, DrawsThatCannotRunFailWithAReason) {
  auto vs = Vs(kPosColorVs, {{"POSITION", 0}, {"COLOR", 0}});
  auto wants_more = Ps(R"(#version 330 core
in vec3 c;  // the vertex stage writes a vec4
out vec4 o;
void main() { o = vec4(c, 1.0); }
)");
  auto ps = Ps(kColorPs);
  ASSERT_TRUE(vs && ps && wants_more);
  kvtest::GpuTarget t = MakeTarget(2, 2);
  BindTarget(t);
  ctx().SetVertexShader(vs);
  ctx().SetPixelShader(ps);
  ctx().SetInputLayout(nullptr);
  ctx().SetPrimitiveTopology(GpuTopology::kTriangleList);
  EXPECT_EQ(ctx().Draw(3, 0), GpuResult::kFail);
  EXPECT_NE(device().last_error().find("input layout"), std::string::npos) << device().last_error();
  // The layout is still missing here, yet the link failure is what gets reported. The pair
  // disagrees on the type of `c`, vec4 against vec3.
  ctx().SetPixelShader(wants_more);
  EXPECT_EQ(ctx().Draw(3, 0), GpuResult::kFail);
  EXPECT_NE(device().last_error().find("does not link"), std::string::npos)
      << device().last_error();
  ctx().SetPixelShader(ps);
  // The shaders match again but the layout is still null, so the missing targets are reported
  // ahead of it.
  ctx().SetRenderTargets(0, nullptr, nullptr);
  EXPECT_EQ(ctx().Draw(3, 0), GpuResult::kFail);
  EXPECT_NE(device().last_error().find("render targets"), std::string::npos);
  // No index buffer was bound, and an indexed draw reports that even before the missing targets.
  EXPECT_EQ(ctx().DrawIndexed(3, 0, 0), GpuResult::kFail);
  EXPECT_NE(device().last_error().find("index buffer"), std::string::npos);
}

TEST_F(GpuDeviceTest, InputLayoutReadsSeveralBuffersWithTheirStridesAndOffsets) {
  auto vs = Vs(kPosColorVs, {{"POSITION", 0}, {"COLOR", 0}});
  auto ps = Ps(kColorPs);
  ASSERT_TRUE(vs && ps);
  // Positions packed in slot 0 after 8 bytes of padding (the binding's offset); colours in
  // slot 1 at element offset 4 of 8-byte records.
  GpuVertexElement el[] = {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0},
                           {"COLOR", 0, GpuFormat::kRGBA8Unorm, 1, 4}};
  std::shared_ptr<GpuInputLayout> layout;
  ASSERT_EQ(device().CreateInputLayout(el, 2, *vs, &layout), GpuResult::kOk);
  // Two padding floats, then three positions. With the binding offset of 8 bytes the first vertex
  // reads (-1, 1, 0); without it the triangle would be a different one.
  float pos[2 + 9] = {0, 0, -1, 1, 0, 3, 1, 0, -1, -3, 0};
  // Each 8-byte record is a zero followed by the colour. Reading at offset 0 instead of 4 would
  // give zeros, and a wrong stride would mix zeros into some corners.
  uint32_t col[6] = {0, Rgba(10, 20, 30, 255), 0, Rgba(10, 20, 30, 255), 0, Rgba(10, 20, 30, 255)};
  GpuBufferDesc bd;
  bd.byte_width = sizeof pos;
  std::shared_ptr<GpuBuffer> bufs[2];
  ASSERT_EQ(device().CreateBuffer(bd, pos, &bufs[0]), GpuResult::kOk);
  bd.byte_width = sizeof col;
  ASSERT_EQ(device().CreateBuffer(bd, col, &bufs[1]), GpuResult::kOk);
  // Vertex i reads its position at 8 + 12 * i in the first buffer and its colour at 4 + 8 * i in
  // the second. For the last vertex these are bytes 32 and 20.
  uint32_t strides[2] = {12, 8}, offsets[2] = {8, 0};
  kvtest::GpuTarget t = MakeTarget(2, 2);
  BindTarget(t);
  ctx().SetVertexBuffers(0, 2, bufs, strides, offsets);
  ctx().SetInputLayout(layout);
  ctx().SetVertexShader(vs);
  ctx().SetPixelShader(ps);
  ctx().SetPrimitiveTopology(GpuTopology::kTriangleList);
  ASSERT_EQ(ctx().Draw(3, 0), GpuResult::kOk) << device().last_error();
  EXPECT_EQ(ReadRGBA(*t.texture), std::vector<uint32_t>(4, Rgba(10, 20, 30, 255)));
}

TEST_F(GpuDeviceTest, SwapChainPresentsResizesAndSetsFullScreen) {
  // The fixture's context is current, so its window can serve the swap chain. The back buffer
  // takes the size given to the call.
  SDL_Window* w = SDL_GL_GetCurrentWindow();
  ASSERT_NE(w, nullptr);
  std::unique_ptr<GpuSwapChain> sc;
  ASSERT_EQ(device().CreateSwapChain(w, 32, 16, &sc), GpuResult::kOk);
  EXPECT_EQ(sc->back_buffer()->desc().width, 32);
  std::shared_ptr<GpuRenderTargetView> rtv;
  ASSERT_EQ(device().CreateRenderTargetView(sc->back_buffer(), &rtv), GpuResult::kOk);
  float red[4] = {1, 0, 0, 1};
  ctx().ClearRenderTargetView(*rtv, red);
  EXPECT_EQ(sc->Present(1), GpuResult::kOk);
  EXPECT_EQ(sc->Present(0), GpuResult::kOk);
  // Presenting leaves the back buffer as it was.
  EXPECT_EQ(ReadRGBA(*sc->back_buffer()), std::vector<uint32_t>(32 * 16, Rgba(255, 0, 0, 255)));
  // The resize works although a view of the first back buffer is still held. New drawing needs a
  // new view, since the old one goes on pointing at the 32-pixel buffer.
  ASSERT_EQ(sc->ResizeBuffers(20, 10), GpuResult::kOk);
  EXPECT_EQ(sc->width(), 20);
  EXPECT_EQ(sc->back_buffer()->desc().height, 10);
  EXPECT_EQ(rtv->texture()->desc().width, 32);  // the old view keeps the old buffer
  EXPECT_EQ(sc->Present(0), GpuResult::kOk);
  GpuResult fs = sc->SetFullscreenState(true);
  // Going full screen depends on the video driver, so both answers are accepted. Going back to a
  // window has to succeed whichever one came.
  EXPECT_TRUE(fs == GpuResult::kOk || fs == GpuResult::kNotCurrentlyAvailable);
  EXPECT_EQ(sc->SetFullscreenState(false), GpuResult::kOk);
  EXPECT_FALSE(sc->fullscreen());
  GpuOutputInfo out, first;
  ASSERT_EQ(sc->GetContainingOutput(&out), GpuResult::kOk) << device().last_error();
  ASSERT_EQ(device().GetOutput(0, &first), GpuResult::kOk);
  EXPECT_GT(first.desktop.right - first.desktop.left, 0);
  // The output holding the window is the first one here, so the two descriptions must agree.
  EXPECT_EQ(out.desktop.right, first.desktop.right);
  // An index past the last output gives a result of its own, which lets a caller count outputs by
  // asking until it appears.
  EXPECT_EQ(device().GetOutput(99, &out), GpuResult::kNotCurrentlyAvailable);
  EXPECT_EQ(sc->WaitForVerticalBlank(), GpuResult::kUnsupported);
}

TEST_F(GpuDeviceTest, DeviceLossIsReportedAndEverythingCanBeMadeAgain) {
  // A device of its own on a window of its own, so the shared one stays intact.
  SDL_Window* w = SDL_CreateWindow("loss", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  // The first round ends by losing the device and the second builds everything again on the same
  // window, then stops once it has drawn and presented.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<GpuDevice> dev;
    std::string why;
    ASSERT_EQ(GpuDevice::Create(w, GpuDeviceOptions(), &dev, &why), GpuResult::kOk) << why;
    std::unique_ptr<GpuSwapChain> sc;
    ASSERT_EQ(dev->CreateSwapChain(w, 16, 16, &sc), GpuResult::kOk);
    std::shared_ptr<GpuRenderTargetView> rtv;
    ASSERT_EQ(dev->CreateRenderTargetView(sc->back_buffer(), &rtv), GpuResult::kOk);
    std::string b = GlslBytecode(kPosColorVs);
    GpuShaderInput in[] = {{"POSITION", 0}, {"COLOR", 0}};
    std::shared_ptr<GpuVertexShader> vs;
    ASSERT_EQ(dev->CreateVertexShader(b.data(), b.size(), in, 2, &vs), GpuResult::kOk);
    b = GlslBytecode(kColorPs);
    std::shared_ptr<GpuPixelShader> ps;
    ASSERT_EQ(dev->CreatePixelShader(b.data(), b.size(), &ps), GpuResult::kOk);
    GpuVertexElement el[] = {{"POSITION", 0, GpuFormat::kRGB32Float, 0, 0},
                             {"COLOR", 0, GpuFormat::kRGBA8Unorm, 0, 12}};
    std::shared_ptr<GpuInputLayout> layout;
    ASSERT_EQ(dev->CreateInputLayout(el, 2, *vs, &layout), GpuResult::kOk);
    // Three floats and a packed colour make 16 bytes, with the colour at byte 12 as the layout
    // says. 0xFF00FF00 is opaque green.
    struct V {
      float x, y, z;
      uint32_t c;
    } tri[3] = {{-1, 1, 0, 0xFF00FF00u}, {3, 1, 0, 0xFF00FF00u}, {-1, -3, 0, 0xFF00FF00u}};
    GpuBufferDesc vbd;
    vbd.byte_width = sizeof tri;
    std::shared_ptr<GpuBuffer> vb;
    ASSERT_EQ(dev->CreateBuffer(vbd, tri, &vb), GpuResult::kOk);
    // This reference points into the device, so it must not be used once the device has been reset
    // further down.
    GpuContext& c = *dev->immediate_context();
    c.SetRenderTargets(1, &rtv, nullptr);
    GpuViewport vp{0, 0, 16, 16, 0, 1};
    c.SetViewports(1, &vp);
    uint32_t stride = sizeof(V), offset = 0;
    c.SetVertexBuffers(0, 1, &vb, &stride, &offset);
    c.SetInputLayout(layout);
    c.SetVertexShader(vs);
    c.SetPixelShader(ps);
    c.SetPrimitiveTopology(GpuTopology::kTriangleList);
    EXPECT_EQ(c.Draw(3, 0), GpuResult::kOk) << dev->last_error();
    EXPECT_EQ(sc->Present(0), GpuResult::kOk);
    // Leaving here lets the smart pointers clean up in reverse order of declaration: the buffer
    // first, the swap chain near the end and the device last, all before the window is destroyed.
    if (round == 1) break;

    // From here on the draw, the present, the creation and the map all return the reason given,
    // and a failed creation leaves its output null.
    dev->SimulateDeviceLoss(GpuResult::kDeviceRemoved);
    EXPECT_EQ(dev->removed_reason(), GpuResult::kDeviceRemoved);
    EXPECT_EQ(c.Draw(3, 0), GpuResult::kDeviceRemoved);
    EXPECT_EQ(sc->Present(0), GpuResult::kDeviceRemoved);
    std::shared_ptr<GpuTexture2D> tex;
    EXPECT_EQ(dev->CreateTexture2D(GpuTextureDesc{4, 4}, nullptr, &tex), GpuResult::kDeviceRemoved);
    EXPECT_EQ(tex, nullptr);
    GpuMapped m;
    EXPECT_EQ(c.Map(*vb, GpuMapMode::kWriteDiscard, &m), GpuResult::kDeviceRemoved);
    // The owner drops everything, the device last (some objects even after it), and the
    // next round makes it all again on the same window.
    layout.reset();
    // The swap chain, the shaders, the buffer and the view are still alive at this point. Their
    // release further down has to work without a device.
    dev.reset();
    // A swap chain kept past its device only reports the removal.
    EXPECT_EQ(sc->Present(0), GpuResult::kDeviceRemoved);
    EXPECT_EQ(sc->ResizeBuffers(8, 8), GpuResult::kDeviceRemoved);
    GpuOutputInfo out;
    EXPECT_EQ(sc->GetContainingOutput(&out), GpuResult::kDeviceRemoved);
    sc.reset();
    vs.reset();
    ps.reset();
    vb.reset();
    rtv.reset();
  }
  // The window outlives both devices, since each was created on it.
  SDL_DestroyWindow(w);
}

// The reason given at the loss is handed through unchanged, so a caller can tell a reset from a
// removal by the result of the present.
TEST_F(GpuDeviceTest, DeviceResetIsAReasonOfItsOwn) {
  SDL_Window* w = SDL_CreateWindow("reset", 0, 0, 8, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr);
  std::unique_ptr<GpuDevice> dev;
  std::string why;
  ASSERT_EQ(GpuDevice::Create(w, GpuDeviceOptions(), &dev, &why), GpuResult::kOk) << why;
  std::unique_ptr<GpuSwapChain> sc;
  ASSERT_EQ(dev->CreateSwapChain(w, 8, 8, &sc), GpuResult::kOk);
  dev->SimulateDeviceLoss(GpuResult::kDeviceReset);
  EXPECT_EQ(sc->Present(1), GpuResult::kDeviceReset);
  // The swap chain goes before its device, and the window after both.
  sc.reset();
  dev.reset();
  SDL_DestroyWindow(w);
}

TEST(GpuDeviceCreation, AWindowWithoutOpenGlIsRefusedWithAReason) {
  // The last argument of 0 keeps a driver that is already set in the environment. This test does
  // not use the fixture, so it starts the video subsystem itself.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* w = SDL_CreateWindow("plain", 0, 0, 8, 8, SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr);
  std::unique_ptr<GpuDevice> dev;
  std::string why;
  // The window lacks the OpenGL flag, so no context can be made on it. The reason names the flag,
  // and the device pointer stays null.
  EXPECT_EQ(GpuDevice::Create(w, GpuDeviceOptions(), &dev, &why), GpuResult::kFail);
  EXPECT_EQ(dev, nullptr);
  EXPECT_NE(why.find("SDL_WINDOW_OPENGL"), std::string::npos) << why;
  EXPECT_EQ(GpuDevice::Create(nullptr, GpuDeviceOptions(), &dev, &why), GpuResult::kFail);
  SDL_DestroyWindow(w);
  // SDL counts the starts of a subsystem, so this undoes only the start made by this test and
  // leaves another user's in place.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

namespace {

// The fixture's failure can only be observed from outside, because a failed fixture would also
// fail this run. So the binary starts itself as a child and the test looks at the exit code and
// the output.
TEST(GpuFixture, WithoutAContextTestsFailWithAMessageInsteadOfCrashing) {
  // Run one fixture test of this binary with a video driver that cannot start.
  int code = 0;
  // A child that still took itself for one shard of a split run could select none of the filtered
  // tests and end with code 0, which would hide the failure looked for.
  kvtest::LeaveTestShard();
  std::string out =
      kvtest::RunCommand({"/usr/bin/env", "SDL_VIDEODRIVER=no-such-driver",
                          std::string(KV_BINARY_DIR) + "/tests/test_platform_gpu",
                          "--gtest_filter=GpuTextureTest.MipLevelsHaveTheirOwnSizesAndContents"},
                         &code);
  EXPECT_EQ(code, 1) << out;  // a failed test, not a signal (-1)
  EXPECT_NE(out.find("offscreen GPU context unavailable"), std::string::npos) << out;
  // The driver's name in the output shows that the failure comes from the setting made for the
  // child, and tells a reader which driver was tried.
  EXPECT_NE(out.find("no-such-driver"), std::string::npos) << out;
}

}  // namespace
