// Textures through the GPU layer: every format round-trips through update and read-back,
// boxes and row pitches, mip levels, staging copies of regions, dynamic maps, and clears
// of targets of each format.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/gpu_fixture.h"

namespace {

using kvtest::Rgba;

// One row of the table behind the round-trip test. The name only labels failures; bpp is bytes per
// texel and sizes every buffer, so it must equal the number of bytes PutTexel writes for that
// format.
struct FormatCase {
  const char* name;
  GpuFormat format;
  int bpp;
};

// A new row needs its own case in PutTexel unless it is a 4-byte float: the default case writes
// four bytes, which would run past the end of a 2-byte format's last texel.
const FormatCase kFormats[] = {{"RGBA8", GpuFormat::kRGBA8Unorm, 4},
                               {"B5G6R5", GpuFormat::kB5G6R5Unorm, 2},
                               {"R16F", GpuFormat::kR16Float, 2},
                               {"R32F", GpuFormat::kR32Float, 4}};

// Distinct, finite values of the format for texel i.
void PutTexel(GpuFormat f, int i, uint8_t* out) {
  switch (f) {
    case GpuFormat::kRGBA8Unorm: {
      // The casts wrap modulo 256, so i = 20 gives a first byte of 260 - 256 = 4. The second byte,
      // 255 - i, is what keeps texels distinct for any 256 consecutive indices.
      uint8_t v[4] = {static_cast<uint8_t>(i * 13), static_cast<uint8_t>(255 - i),
                      static_cast<uint8_t>(i * 7 + 3), static_cast<uint8_t>(128 + i)};
      std::memcpy(out, v, 4);
      break;
    }
    case GpuFormat::kB5G6R5Unorm: {
      // Every 16-bit pattern is a valid texel here, so wrapping does no harm: i = 24 gives 65801,
      // stored as 265. The multiplier is odd, so values repeat only after 65536 indices.
      uint16_t v = static_cast<uint16_t>(i * 2741 + 17);
      std::memcpy(out, &v, 2);
      break;
    }
    case GpuFormat::kR16Float: {
      // Infinities and NaNs start at 0x7C00, so i may go up to 200 (0x3000 + 19400 = 31688, below
      // 31744). The highest index used in these tests is 113.
      uint16_t v = static_cast<uint16_t>(0x3000 + i * 97);  // positive normal halves
      std::memcpy(out, &v, 2);
      break;
    }
    default: {
      float v = i * 0.37f - 2.5f;
      std::memcpy(out, &v, 4);
      break;
    }
  }
}

// Returns tightly packed texels numbered from first. The bytes depend on the arguments alone, so a
// test can call it again later to rebuild what it uploaded instead of keeping a copy.
std::vector<uint8_t> Texels(GpuFormat f, int bpp, int count, int first = 0) {
  std::vector<uint8_t> out(count * bpp);
  for (int i = 0; i < count; ++i) PutTexel(f, first + i, out.data() + i * bpp);
  return out;
}

class GpuTextureTest : public kvtest::GpuTest {
 protected:
  // A failure is recorded with EXPECT because the ASSERT macros return without a value and can't
  // be used in a method that returns one. The test carries on after it, so a caller that needs the
  // texture has to check the pointer itself.
  std::shared_ptr<GpuTexture2D> Make(GpuFormat f, int w, int h, int levels = 1,
                                     GpuUsage usage = GpuUsage::kDefault) {
    GpuTextureDesc d;
    d.width = w;
    d.height = h;
    d.format = f;
    d.mip_levels = levels;
    d.usage = usage;
    // Dynamic textures are filled through a writing Map, so they ask for CPU write access; other
    // usages keep the default of the description.
    if (usage == GpuUsage::kDynamic) d.cpu_access = kGpuCpuWrite;
    std::shared_ptr<GpuTexture2D> t;
    EXPECT_EQ(device().CreateTexture2D(d, nullptr, &t), GpuResult::kOk) << device().last_error();
    return t;
  }
};

TEST_F(GpuTextureTest, EveryFormatRoundTripsThroughUpdateAndReadBack) {
  for (const FormatCase& fc : kFormats) {
    SCOPED_TRACE(fc.name);
    // With a width of 5, the 2-byte formats have rows of 10 bytes, so code that assumes rows
    // aligned to four bytes shows up as shifted texels.
    auto t = Make(fc.format, 5, 3);
    ASSERT_TRUE(t);
    std::vector<uint8_t> px = Texels(fc.format, fc.bpp, 15);
    // A null box means the whole level, and a pitch of 0 goes with rows that have no padding
    // between them.
    ctx().UpdateSubresource(*t, 0, nullptr, px.data(), 0);
    EXPECT_EQ(ReadBytes(*t), px);

    // A box with a padded source pitch changes only the box.
    const int pitch_texels = 7;
    // Numbering from 100 keeps the new texels different from the 0 to 14 already in the texture,
    // so a box that was not written can't pass unnoticed.
    std::vector<uint8_t> src = Texels(fc.format, fc.bpp, pitch_texels * 2, 100);
    // The far edges are exclusive: columns 1 to 3 and rows 1 to 2. Each source row holds 3 texels
    // to use and 4 of padding.
    GpuBox box{1, 1, 0, 4, 3, 1};
    ctx().UpdateSubresource(*t, 0, &box, src.data(), pitch_texels * fc.bpp);
    // The expected image starts from the old contents, so a write outside the box fails too.
    // Destination texel (1, 1), index 6, takes source texel 0; texel (1, 2), index 11, takes
    // source texel 7, the start of the second padded row.
    std::vector<uint8_t> e = px;
    for (int y = 1; y < 3; ++y)
      for (int x = 1; x < 4; ++x)
        std::memcpy(e.data() + (y * 5 + x) * fc.bpp,
                    src.data() + ((y - 1) * pitch_texels + (x - 1)) * fc.bpp, fc.bpp);
    EXPECT_EQ(ReadBytes(*t), e);
  }
}

TEST_F(GpuTextureTest, ClearedTargetsOfEachFormatReadBackTheirEncoding) {
  struct Case {
    GpuFormat format;
    // Red, green, blue, alpha. A format without some of these channels drops them, so the alpha of
    // 1 leaves no trace in the 16-bit and single-channel rows.
    float colour[4];
    // The bytes of one texel in memory, low byte first. For 8-bit channels 0.2 * 255 = 51 and 0.6
    // * 255 = 153; 0.5 as a half is 0x3800 and 0.75 as a float is 0x3F400000.
    std::vector<uint8_t> texel;
  } cases[] = {
      {GpuFormat::kRGBA8Unorm, {1, 0, 0.2f, 0.6f}, {255, 0, 51, 153}},
      {GpuFormat::kB5G6R5Unorm, {1, 0, 0, 1}, {0x00, 0xF8}},  // red in the top five bits
      {GpuFormat::kB5G6R5Unorm, {0, 0, 1, 1}, {0x1F, 0x00}},  // blue in the bottom five
      {GpuFormat::kR16Float, {0.5f, 0, 0, 1}, {0x00, 0x38}},
      {GpuFormat::kR32Float, {0.75f, 0, 0, 1}, {0x00, 0x00, 0x40, 0x3F}},
  };
  for (const Case& c : cases) {
    // Prints the numeric value of the enum, so both B5G6R5 rows carry the same label; the bytes in
    // the failure message tell them apart.
    SCOPED_TRACE(static_cast<int>(c.format));
    kvtest::GpuTarget t = MakeTarget(3, 2, c.format);
    ASSERT_TRUE(t.rtv);
    ctx().ClearRenderTargetView(*t.rtv, c.colour);
    std::vector<uint8_t> e;
    for (int i = 0; i < 6; ++i) e.insert(e.end(), c.texel.begin(), c.texel.end());
    EXPECT_EQ(ReadBytes(*t.texture), e);
  }
}

TEST_F(GpuTextureTest, MipLevelsHaveTheirOwnSizesAndContents) {
  auto t = Make(GpuFormat::kRGBA8Unorm, 8, 4, 0);  // 0 = the full chain
  ASSERT_TRUE(t);
  // The chain is 8x4, 4x2, 2x1, 1x1: each side halves and stops at 1. This is an ASSERT because
  // the loops below address levels 0 to 3.
  ASSERT_EQ(t->desc().mip_levels, 4);
  EXPECT_EQ(t->level_width(2), 2);
  EXPECT_EQ(t->level_height(2), 1);
  EXPECT_EQ(t->level_width(3), 1);
  // All levels are written before any is read, so an upload that lands in the wrong level damages
  // a neighbour and is caught.
  for (int level = 0; level < 4; ++level) {
    int n = t->level_width(level) * t->level_height(level);
    // Steps of 40 keep the levels' texel numbers apart, since the largest level has 32: 0 to 31,
    // 40 to 47, 80 to 81, and 120.
    std::vector<uint8_t> px = Texels(GpuFormat::kRGBA8Unorm, 4, n, level * 40);
    ctx().UpdateSubresource(*t, level, nullptr, px.data(), 0);
  }
  for (int level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    int n = t->level_width(level) * t->level_height(level);
    EXPECT_EQ(ReadBytes(*t, level), Texels(GpuFormat::kRGBA8Unorm, 4, n, level * 40));
  }
}

TEST_F(GpuTextureTest, InitialDataFillsEveryLevelWithItsPitch) {
  // The zeros are padding. If the pitch were ignored, level 0 would read back as 1, 2, 3, 0, 4, 5.
  std::vector<uint32_t> l0 = {1, 2, 3, 0, 4, 5, 6, 0};  // 3 x 2 with a pitch of 4 texels
  std::vector<uint32_t> l1 = {9};
  // One entry per level, in level order. Only a pointer is passed on, so the array must be at
  // least as long as mip_levels. The pitch is in bytes: 4 texels * 4 bytes = 16.
  GpuSubresourceData init[2] = {{l0.data(), 16}, {l1.data(), 0}};
  GpuTextureDesc d;
  d.width = 3;
  d.height = 2;
  d.mip_levels = 2;
  std::shared_ptr<GpuTexture2D> t;
  ASSERT_EQ(device().CreateTexture2D(d, init, &t), GpuResult::kOk) << device().last_error();
  EXPECT_EQ(ReadRGBA(*t, 0), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ReadRGBA(*t, 1), (std::vector<uint32_t>{9}));
}

TEST_F(GpuTextureTest, StagingCopyOfARegionLandsAtTheGivenPlace) {
  auto src = Make(GpuFormat::kRGBA8Unorm, 6, 4);
  std::vector<uint32_t> px(24);
  // Each value is 100 + y * 6 + x, so it names its source: column 2 of row 1 is 108.
  for (int i = 0; i < 24; ++i) px[i] = 100 + i;
  ctx().UpdateSubresource(*src, 0, nullptr, px.data(), 0);
  GpuTextureDesc sd;
  sd.width = 4;
  sd.height = 3;
  sd.usage = GpuUsage::kStaging;
  sd.bind_flags = 0;
  sd.cpu_access = kGpuCpuRead | kGpuCpuWrite;
  std::shared_ptr<GpuTexture2D> staging;
  ASSERT_EQ(device().CreateTexture2D(sd, nullptr, &staging), GpuResult::kOk);
  // Columns 2..4 of rows 1..2, placed at (1, 1); the box is cut to what fits.
  GpuBox box{2, 1, 0, 6, 3, 1};
  // The box is 4 columns wide, but from x = 1 a 4-wide target has room for 3, so column 5 (values
  // 111 and 117) is dropped and the call still succeeds.
  ASSERT_EQ(ctx().CopySubresourceRegion(*staging, 0, 1, 1, *src, 0, &box), GpuResult::kOk);
  GpuMapped m;
  ASSERT_EQ(ctx().Map(*staging, 0, GpuMapMode::kRead, &m), GpuResult::kOk);
  // The single 48-byte copy below depends on this: with a wider pitch the 3 rows would not lie
  // back to back.
  EXPECT_EQ(m.row_pitch, 16u);
  std::vector<uint32_t> got(12);
  std::memcpy(got.data(), m.data, 48);
  ctx().Unmap(*staging, 0);
  // Row 0 and column 0 lie outside the copied region and are expected to be zero, although the
  // staging texture was created without initial data.
  EXPECT_EQ(got, (std::vector<uint32_t>{0, 0, 0, 0, 0, 108, 109, 110, 0, 114, 115, 116}));

  // And back: the staging texture's rows 1..2 into a GPU texture at (0, 0).
  auto dst = Make(GpuFormat::kRGBA8Unorm, 3, 2);
  GpuBox back{1, 1, 0, 4, 3, 1};
  ASSERT_EQ(ctx().CopySubresourceRegion(*dst, 0, 0, 0, *staging, 0, &back), GpuResult::kOk);
  EXPECT_EQ(ReadRGBA(*dst), (std::vector<uint32_t>{108, 109, 110, 114, 115, 116}));
  // Formats must match.
  auto other = Make(GpuFormat::kR32Float, 3, 2);
  // Both textures are 3 x 2 with 4 bytes per texel, so the format is the only thing that can cause
  // the refusal.
  EXPECT_EQ(ctx().CopySubresourceRegion(*other, 0, 0, 0, *dst, 0, nullptr), GpuResult::kInvalidArg);
}

TEST_F(GpuTextureTest, DynamicTexturesMapForWritingAndDefaultOnesRefuse) {
  auto dyn = Make(GpuFormat::kRGBA8Unorm, 2, 2, 1, GpuUsage::kDynamic);
  GpuMapped m;
  ASSERT_EQ(ctx().Map(*dyn, 0, GpuMapMode::kWriteDiscard, &m), GpuResult::kOk);
  uint32_t px[4] = {Rgba(1, 2, 3, 4), Rgba(5, 6, 7, 8), Rgba(9, 10, 11, 12), Rgba(13, 14, 15, 16)};
  // Rows are copied one at a time because the mapped pitch may be larger than the 8 bytes a row
  // holds.
  for (int y = 0; y < 2; ++y)
    std::memcpy(static_cast<uint8_t*>(m.data) + y * m.row_pitch, px + y * 2, 8);
  ctx().Unmap(*dyn, 0);
  EXPECT_EQ(ReadRGBA(*dyn), std::vector<uint32_t>(px, px + 4));
  auto def = Make(GpuFormat::kRGBA8Unorm, 2, 2);
  EXPECT_EQ(ctx().Map(*def, 0, GpuMapMode::kWriteDiscard, &m), GpuResult::kInvalidArg);
  // m still carried the pointer from the earlier successful Map, so this shows that a refused Map
  // clears it rather than leaving a stale address.
  EXPECT_EQ(m.data, nullptr);
}

TEST_F(GpuTextureTest, CreationRefusesWhatCannotExist) {
  // Shared by all the attempts and null from the start, so the last check covers every refusal at
  // once.
  std::shared_ptr<GpuTexture2D> t;
  GpuTextureDesc too_big;
  too_big.width = device().max_texture_size() + 1;
  too_big.height = 1;
  EXPECT_EQ(device().CreateTexture2D(too_big, nullptr, &t), GpuResult::kInvalidArg);
  GpuTextureDesc vertex_only;
  vertex_only.width = vertex_only.height = 2;
  vertex_only.format = GpuFormat::kRGB32Float;
  EXPECT_EQ(device().CreateTexture2D(vertex_only, nullptr, &t), GpuResult::kInvalidArg);
  GpuTextureDesc depth_colour;
  depth_colour.width = depth_colour.height = 2;
  depth_colour.format = GpuFormat::kD24UnormS8Uint;
  // A depth-stencil format can't serve as a colour target, so the format and the bind flag
  // contradict each other.
  depth_colour.bind_flags = kGpuBindRenderTarget;
  EXPECT_EQ(device().CreateTexture2D(depth_colour, nullptr, &t), GpuResult::kInvalidArg);
  EXPECT_EQ(t, nullptr);
}

TEST_F(GpuTextureTest, NoOverwriteMapKeepsWhatTheBufferHeld) {
  // Two quads in one dynamic buffer: the first written with a discarding map, the second
  // with a no-overwrite map behind it; one draw of both shows both.
  struct V {
    float x, y, z;
    uint32_t c;
  };
  // Two clockwise triangles spanning the full height, in clip space: x from -1 to 0 is the left
  // half, pixels 0 and 1 of the 4-wide target.
  auto quad = [](float x0, float x1, uint32_t c) {
    return std::vector<V>{{x0, 1, 0, c},  {x1, 1, 0, c},  {x1, -1, 0, c},
                          {x1, -1, 0, c}, {x0, -1, 0, c}, {x0, 1, 0, c}};
  };
  GpuBufferDesc bd;
  bd.byte_width = 12 * sizeof(V);
  bd.usage = GpuUsage::kDynamic;
  bd.cpu_access = kGpuCpuWrite;
  std::shared_ptr<GpuBuffer> vb;
  ASSERT_EQ(device().CreateBuffer(bd, nullptr, &vb), GpuResult::kOk);
  GpuMapped m;
  ASSERT_EQ(ctx().Map(*vb, GpuMapMode::kWriteDiscard, &m), GpuResult::kOk);
  std::memcpy(m.data, quad(-1, 0, Rgba(255, 0, 0, 255)).data(), 6 * sizeof(V));
  ctx().Unmap(*vb);
  // A second discarding map would give up the first quad. No-overwrite keeps it, on the caller's
  // promise to leave alone the bytes already written, hence the offset of 6 vertices (96 bytes).
  ASSERT_EQ(ctx().Map(*vb, GpuMapMode::kWriteNoOverwrite, &m), GpuResult::kOk);
  std::memcpy(static_cast<uint8_t*>(m.data) + 6 * sizeof(V),
              quad(0, 1, Rgba(0, 0, 255, 255)).data(), 6 * sizeof(V));
  ctx().Unmap(*vb);
  // Draw through the fixture's flat pipeline state, then with this buffer.
  kvtest::GpuTarget t = MakeTarget(4, 1);
  BindTarget(t);
  DrawFlat(GpuTopology::kTriangleList, {}, 4, 1);
  uint32_t stride = sizeof(V), offset = 0;
  // Has to follow DrawFlat, which is called with no vertices just for the state it sets; the
  // buffer bound here is the one the draw of 12 vertices reads.
  ctx().SetVertexBuffers(0, 1, &vb, &stride, &offset);
  ASSERT_EQ(ctx().Draw(12, 0), GpuResult::kOk) << device().last_error();
  const uint32_t r = Rgba(255, 0, 0, 255), b = Rgba(0, 0, 255, 255);
  EXPECT_EQ(ReadRGBA(*t.texture), (std::vector<uint32_t>{r, r, b, b}));
}

// A whole copy owed instead of made, then what may follow it, against the same steps with
// the copy made at once: all three textures end with the same texels, and the copy is made
// exactly where a step reads or writes one of its two sides (a clear of all of one side
// needs none; the other target's own drawing and clearing need none).
TEST_F(GpuTextureTest, AnOwedCopyLeavesWhatTheCopyMadeAtOnceLeaves) {
  constexpr int kW = 8, kH = 6;
  // src and dst are the two sides of the copy; other is a bystander unless a step samples into it
  // or copies to it.
  struct Three {
    kvtest::GpuTarget src, dst, other;
  };
  const float green[4] = {0, 1, 0, 1};
  const std::vector<uint32_t> patch(4, Rgba(9, 8, 7, 6));
  const GpuBox box{2, 1, 0, 4, 3, 1};
  // A red quad over the left half of the bound target, flat or textured from `srv`.
  auto left = [&](const std::shared_ptr<GpuShaderResourceView>& srv) {
    const uint32_t c = Rgba(255, 0, 0, 255);
    if (!srv) {
      DrawFlat(GpuTopology::kTriangleStrip,
               {{0, 0, 0, c}, {kW / 2.0f, 0, 0, c}, {0, kH, 0, c}, {kW / 2.0f, kH, 0, c}}, kW, kH);
      return;
    }
    DrawTextured(GpuTopology::kTriangleStrip,
                 {{0, 0, 0, 0, 0, 0xFFFFFFFFu},
                  {kW / 2.0f, 0, 0, 0.5f, 0, 0xFFFFFFFFu},
                  {0, kH, 0, 0, 1, 0xFFFFFFFFu},
                  {kW / 2.0f, kH, 0, 0.5f, 1, 0xFFFFFFFFu}},
                 kW, kH, srv);
  };
  struct Case {
    const char* what;
    uint64_t copies;  // made by the step, the owed copy included
    // Whether dst or other still waits for a copy once the step is done.
    bool stillOwed;
    std::function<void(Three&)> step;
  };
  const Case cases[] = {
      {"nothing", 0, true, [](Three&) {}},
      {"clear all of the destination", 0, false,
       [&](Three& t) { ctx().ClearRenderTargetView(*t.dst.rtv, green); }},
      {"clear all of the source", 0, false,
       [&](Three& t) { ctx().ClearRenderTargetView(*t.src.rtv, green); }},
      {"clear the bound source, then draw into it", 0, false,
       [&](Three& t) {
         // Binding comes before the clear on purpose: the draw must still land in the source after
         // the clear has settled the debt without a copy.
         BindTarget(t.src);
         ctx().ClearRenderTargetView(*t.src.rtv, green);
         left(nullptr);
       }},
      {"clear the source, then sample the destination bound before", 0, false,
       [&](Three& t) {
         BindTarget(t.other);
         // The view is bound while the copy is still owed. After the source is cleared, sampling
         // it must give the source's old texels, not green and not the destination's own old ones.
         ctx().SetShaderResources(GpuShaderStage::kPixel, 0, 1, &t.dst.srv);
         ctx().ClearRenderTargetView(*t.src.rtv, green);
         left(t.dst.srv);
       }},
      {"clear and draw into the other", 0, true,
       [&](Three& t) {
         BindTarget(t.other);
         ctx().ClearRenderTargetView(*t.other.rtv, green);
         left(nullptr);
       }},
      {"draw into the source", 1, false,
       [&](Three& t) {
         BindTarget(t.src);
         left(nullptr);
       }},
      {"draw into the destination", 1, false,
       [&](Three& t) {
         BindTarget(t.dst);
         left(nullptr);
       }},
      {"sample the destination", 1, false,
       [&](Three& t) {
         BindTarget(t.other);
         left(t.dst.srv);
       }},
      {"update part of the source", 1, false,
       [&](Three& t) { ctx().UpdateSubresource(*t.src.texture, 0, &box, patch.data(), 0); }},
      {"update part of the destination", 1, false,
       [&](Three& t) { ctx().UpdateSubresource(*t.dst.texture, 0, &box, patch.data(), 0); }},
      {"copy the source elsewhere", 2, false,
       [&](Three& t) {
         // Two copies: the owed one, then the one asked for here.
         ctx().CopySubresourceRegion(*t.other.texture, 0, 0, 0, *t.src.texture, 0, nullptr);
       }},
      {"owe the destination to the other", 1, true,
       [&](Three& t) {
         // The destination's own debt is settled first (one copy), and the new debt to other stays
         // open. This step owes a copy in the pass without an earlier debt as well. A failing
         // ASSERT leaves only the lambda, not the test.
         ASSERT_EQ(ctx().CopyWholeWhenNeeded(t.other.texture, t.dst.texture), GpuResult::kOk);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Indexed by owed (0 = copied at once, 1 = owed), then source, destination, other.
    std::vector<uint32_t> result[2][3];
    for (const bool owed : {false, true}) {
      // Fresh targets for each pass, because the step changes them and both passes must start from
      // the same texels.
      Three t{MakeTarget(kW, kH), MakeTarget(kW, kH), MakeTarget(kW, kH)};
      ASSERT_TRUE(t.src.texture && t.dst.texture && t.other.texture);
      std::vector<uint32_t> a(kW * kH), b(kW * kH), o(kW * kH);
      for (int i = 0; i < kW * kH; ++i) {
        a[i] = Rgba(i, 200 - i, 3 * i, 255 - i);
        b[i] = Rgba(100 + i, i, 50, 128 + i);
        o[i] = Rgba(7, i, 2 * i, 255);
      }
      ctx().UpdateSubresource(*t.src.texture, 0, nullptr, a.data(), 0);
      ctx().UpdateSubresource(*t.dst.texture, 0, nullptr, b.data(), 0);
      ctx().UpdateSubresource(*t.other.texture, 0, nullptr, o.data(), 0);
      if (owed) {
        ASSERT_EQ(ctx().CopyWholeWhenNeeded(t.dst.texture, t.src.texture), GpuResult::kOk);
        EXPECT_EQ(ctx().HolderOf(t.dst.texture.get()), t.src.texture.get());
      } else {
        ASSERT_EQ(ctx().CopySubresourceRegion(*t.dst.texture, 0, 0, 0, *t.src.texture, 0, nullptr),
                  GpuResult::kOk);
      }
      // Taken after the setup, so uploads and the immediate copy don't count. The checks below
      // come before the read-backs, which would settle an open debt and hide it.
      const uint64_t copies = g_GpuCounters.texture_copies;
      c.step(t);
      if (owed) {
        EXPECT_EQ(g_GpuCounters.texture_copies - copies, c.copies);
        EXPECT_EQ(ctx().OwesCopyTo(t.dst.texture.get()) || ctx().OwesCopyTo(t.other.texture.get()),
                  c.stillOwed);
      }
      ctx().SetRenderTargets(0, nullptr, nullptr);
      ctx().SetShaderResources(GpuShaderStage::kPixel, 0, 1, nullptr);
      result[owed][0] = ReadRGBA(*t.src.texture);
      result[owed][1] = ReadRGBA(*t.dst.texture);
      result[owed][2] = ReadRGBA(*t.other.texture);
      EXPECT_FALSE(ctx().OwesCopyTo(t.dst.texture.get()) ||
                   ctx().OwesCopyTo(t.other.texture.get()));
    }
    EXPECT_EQ(result[1][0], result[0][0]) << "source";
    EXPECT_EQ(result[1][1], result[0][1]) << "destination";
    EXPECT_EQ(result[1][2], result[0][2]) << "other";
  }
  // Only textures whose storage could be exchanged qualify.
  kvtest::GpuTarget a = MakeTarget(kW, kH), narrower = MakeTarget(kW - 1, kH),
                    halves = MakeTarget(kW, kH, GpuFormat::kR16Float);
  // Each partner breaks one condition only: a width of 7 instead of 8, another format, a second
  // mip level, and last the texture itself.
  auto mipped = Make(GpuFormat::kRGBA8Unorm, kW, kH, 2);
  EXPECT_EQ(ctx().CopyWholeWhenNeeded(a.texture, narrower.texture), GpuResult::kInvalidArg);
  EXPECT_EQ(ctx().CopyWholeWhenNeeded(a.texture, halves.texture), GpuResult::kInvalidArg);
  EXPECT_EQ(ctx().CopyWholeWhenNeeded(a.texture, mipped), GpuResult::kInvalidArg);
  EXPECT_EQ(ctx().CopyWholeWhenNeeded(a.texture, a.texture), GpuResult::kInvalidArg);
  EXPECT_FALSE(ctx().OwesCopyTo(a.texture.get()));
}

}  // namespace

namespace {

class GpuMipSamplingTest : public kvtest::GpuTest {};

TEST_F(GpuMipSamplingTest, SamplingPicksTheLevelTheFootprintAsksFor) {
  // Level 0 red (4 x 4), level 1 green (2 x 2), level 2 blue (1 x 1).
  const uint32_t red = Rgba(255, 0, 0, 255), green = Rgba(0, 255, 0, 255),
                 blue = Rgba(0, 0, 255, 255);
  std::vector<uint32_t> l0(16, red), l1(4, green), l2(1, blue);
  GpuSubresourceData init[3] = {{l0.data(), 0}, {l1.data(), 0}, {l2.data(), 0}};
  GpuTextureDesc d;
  d.width = d.height = 4;
  d.mip_levels = 3;
  std::shared_ptr<GpuTexture2D> tex;
  ASSERT_EQ(device().CreateTexture2D(d, init, &tex), GpuResult::kOk);
  std::shared_ptr<GpuShaderResourceView> srv;
  ASSERT_EQ(device().CreateShaderResourceView(tex, &srv), GpuResult::kOk);
  kvtest::GpuTarget t = MakeTarget(4, 4);
  BindTarget(t);
  const uint32_t w = 0xFFFFFFFFu;
  // The whole texture is always stretched over the quad, so a side of size pixels gets 4 / size
  // texels per pixel, and the level is the base-2 logarithm of that: size 2 gives level 1, size 1
  // gives level 2. A bias of -1 turns 2 into 1; a clamp of 0 turns it into 0.
  auto quad = [&](float size) {
    return std::vector<kvtest::TexturedVertex>{
        {0, 0, 0, 0, 0, w}, {size, 0, 0, 1, 0, w}, {0, size, 0, 0, 1, w}, {size, size, 0, 1, 1, w}};
  };
  struct Case {
    const char* name;
    float size;     // the quad's side in pixels: 4 texels per side over it
    float max_lod;  // the sampler's clamp
    float lod_bias;
    uint32_t expected;
  } cases[] = {
      {"1:1 reads level 0", 4, 1000, 0, red},
      {"half size reads level 1", 2, 1000, 0, green},
      {"quarter size reads level 2", 1, 1000, 0, blue},
      {"a clamp of 0 keeps level 0", 1, 0, 0, red},
      {"a bias of -1 goes one level finer", 1, 1000, -1, green},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float black[4] = {0, 0, 0, 1};
    // The quads differ in size, so without this a pixel could keep the colour of the case before.
    ctx().ClearRenderTargetView(*t.rtv, black);
    // Binds the pipeline, vertices and texture and draws once. The sampler is replaced afterwards
    // and the same 4 vertices are drawn again over the same pixels, so the second draw decides the
    // result.
    DrawTextured(GpuTopology::kTriangleStrip, quad(c.size), 4, 4, srv);
    GpuSamplerDesc sd;
    // Point filtering between levels picks a single one; a linear filter could mix two and give a
    // colour that is none of the three.
    sd.min_filter = sd.mag_filter = sd.mip_filter = GpuFilter::kPoint;
    sd.max_lod = c.max_lod;
    sd.mip_lod_bias = c.lod_bias;
    std::shared_ptr<GpuSamplerState> s;
    ASSERT_EQ(device().CreateSamplerState(sd, &s), GpuResult::kOk);
    ctx().SetSamplers(GpuShaderStage::kPixel, 0, 1, &s);
    ASSERT_EQ(ctx().Draw(4, 0), GpuResult::kOk);
    // Only the first pixel is checked, as the smallest quad covers no other.
    EXPECT_EQ(ReadRGBA(*t.texture)[0], c.expected);
  }
}

}  // namespace
