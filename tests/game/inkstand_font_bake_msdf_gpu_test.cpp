// The font baker's distance-field atlas: its description read by the library's MSDF
// loader, and "H" of DejaVu Sans drawn from it through a text element against FreeType's
// own rendering of the letter by PIL.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/accessor.h"
#include "gamedata/font_baker.h"
#include "inkstand_font_fixture.h"

namespace {

using inkstand_font_test::At;
using inkstand_font_test::FontGame;
using inkstand_font_test::FontGamePlan;
using kvtest::Num;

const char* const kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kSurface = 128;

// A mask of pixels more than half covered, row by row.
struct Mask {
  int width = 0, height = 0;
  std::vector<bool> on;
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && on[size_t(y) * size_t(width) + size_t(x)];
  }
  // The ink's box: left, top, right, bottom (inclusive); all -1 without ink.
  std::vector<int> Box() const {
    int l = width, t = height, r = -1, b = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y))
          l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
    return r < 0 ? std::vector<int>{-1, -1, -1, -1} : std::vector<int>{l, t, r, b};
  }
};

// Pixels of `a` with no pixel of `b` within one pixel, the boxes' top-left corners aligned.
int Unmatched(const Mask& a, const Mask& b) {
  const std::vector<int> ba = a.Box(), bb = b.Box();
  int n = 0;
  for (int y = ba[1]; y <= ba[3]; ++y)
    for (int x = ba[0]; x <= ba[2]; ++x) {
      if (!a.At(x, y)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx)
          near = b.At(x - ba[0] + bb[0] + dx, y - ba[1] + bb[1] + dy);
      n += !near;
    }
  return n;
}

class InkstandMsdfAtlas : public inkstand_font_test::FontGameTest {
 protected:
  void SetUp() override {
    atlas_ = gamedata::BakeMsdfAtlas(kFace, 32, 4, 32, 126);
    FontGamePlan plan;
    plan.pageWidth = atlas_.width;
    plan.pageHeight = atlas_.height;
    plan.page = atlas_.rgba;
    const int16_t w = int16_t(atlas_.width), h = int16_t(atlas_.height);
    plan.sprites.push_back({.name = "s_dejavu",
                            .width = w,
                            .height = h,
                            .bboxRight = w - 1,
                            .frames = {{.x = 0,
                                        .y = 0,
                                        .width = w,
                                        .height = h,
                                        .cropWidth = w,
                                        .cropHeight = h,
                                        .fullWidth = w,
                                        .fullHeight = h}}});
    plan.files = {{"m_dejavu.json", gamedata::MsdfAtlasDescription(atlas_)}};
    Begin(plan);
    game().Call(kvl_Script_inkstand_font_add_msdf, "m_dejavu",
                game().Builtin("asset_get_index", {"s_dejavu"}), "m_dejavu.json");
    game().SetGlobal("__inkstand_default_font", "m_dejavu");
  }

  // The red channel of "H" drawn in white at the scale over opaque black: its coverage.
  std::vector<double> Draw(double scale) {
    FontGame& g = game();
    const RValue surface = g.Builtin("surface_create", {kSurface, kSurface});
    g.Builtin("surface_set_target", {surface});
    g.Builtin("draw_clear_alpha", {0, 1});
    const RValue element = g.Call(kvl_Script_inkstand, "[c_white]H");
    RValue sx(scale), sy(scale), angle(0.0);
    RValue* transform[] = {&sx, &sy, &angle};
    CInstance* self = AsInstance(element.obj);
    kvc::CallMethod(self, self, FontGame::Member(element, "transform"), 3, transform);
    RValue x(16), y(8);
    RValue* at[] = {&x, &y};
    kvc::CallMethod(self, self, FontGame::Member(element, "draw"), 2, at);
    g.Builtin("surface_reset_target", {});
    std::vector<double> coverage;
    for (int row = 0; row < kSurface; ++row)
      for (int column = 0; column < kSurface; ++column)
        coverage.push_back(
            double(uint32_t(Num(g.Builtin("surface_getpixel_ext", {surface, column, row}))) & 255) /
            255.0);
    g.Builtin("surface_free", {surface});
    return coverage;
  }

  gamedata::MsdfAtlas atlas_;
};

TEST(InkstandMsdfAtlasMaker, RefusesWhatItCannotBake) {
  EXPECT_THROW(gamedata::BakeMsdfAtlas(kFace, 0, 4, 65, 66), std::invalid_argument);
  EXPECT_THROW(gamedata::BakeMsdfAtlas(kFace, 32, 0, 65, 66), std::invalid_argument);
  EXPECT_THROW(gamedata::BakeMsdfAtlas("/nonexistent.ttf", 32, 4, 65, 66), std::runtime_error);
}

TEST_F(InkstandMsdfAtlas, TheDescriptionHoldsWhatTheLoaderReads) {
  const RValue font = game().Font("m_dejavu");
  ASSERT_EQ(font.Kind(), KIND_OBJECT);
  EXPECT_EQ(Num(FontGame::Member(font, "msdf_range")), 4);
  EXPECT_EQ(Num(game().Builtin("ds_map_size", {FontGame::Member(font, "glyphs_map")})), 95);
  // The space: no box, its advance as its width, the line height as its height.
  const RValue space = game().GlyphOf("m_dejavu", 32);
  EXPECT_EQ(Num(At(space, 6)), std::round(32 * atlas_.glyphs[0].advance));
  EXPECT_DOUBLE_EQ(Num(At(space, 3)), 32 * atlas_.lineHeight);
  // "H": the drawn box is the cell less its margin, at the pen's left and the em's top.
  const gamedata::MsdfGlyph& h = atlas_.glyphs['H' - 32];
  const RValue g = game().GlyphOf("m_dejavu", 'H');
  EXPECT_EQ(Num(At(g, 2)), h.atlasRight - h.atlasLeft - 2);
  EXPECT_EQ(Num(At(g, 3)), h.atlasTop - h.atlasBottom - 2);
  EXPECT_NEAR(Num(At(g, 4)), 32 * h.planeLeft, 1e-9);
  EXPECT_NEAR(Num(At(g, 5)), 32 - 32 * h.planeTop, 1e-9);
  // The description holds exactly the keys the loader reads.
  const std::string text = gamedata::MsdfAtlasDescription(atlas_);
  for (const char* key : {"\"type\"", "\"width\"", "\"yOrigin\"", "\"emSize\"", "\"right\": 0."})
    EXPECT_EQ(text.find(key), std::string::npos) << key;
}

TEST_F(InkstandMsdfAtlas, HAtOneAndAHalfTimesMatchesFreeTypeAtFortyEightPixels) {
  const std::vector<double> ours = Draw(1.5);
  Mask drawn{kSurface, kSurface, {}};
  for (double c : ours) drawn.on.push_back(c > 0.5);

  const std::string out = kvtest::RunPython(
      "from PIL import Image, ImageDraw, ImageFont\n"
      "font = ImageFont.truetype('" +
      std::string(kFace) +
      "', 48)\n"
      "im = Image.new('L', (96, 96), 0)\n"
      "ImageDraw.Draw(im).text((16, 8), 'H', font=font, fill=255)\n"
      "px = im.load()\n"
      "print(''.join('1' if px[x, y] > 127 else '0' for y in range(96) for x in range(96)))\n");
  Mask reference{96, 96, {}};
  for (char c : out)
    if (c == '0' || c == '1') reference.on.push_back(c == '1');
  ASSERT_EQ(reference.on.size(), 96u * 96u);

  const std::vector<int> a = drawn.Box(), b = reference.Box();
  ASSERT_GE(a[2], 0);
  EXPECT_NEAR(a[2] - a[0], b[2] - b[0], 1);
  EXPECT_NEAR(a[3] - a[1], b[3] - b[1], 1);
  EXPECT_EQ(Unmatched(drawn, reference), 0);
  EXPECT_EQ(Unmatched(reference, drawn), 0);
}

TEST_F(InkstandMsdfAtlas, AtTwiceTheSizeTheEdgeStaysSharp) {
  const std::vector<double> ours = Draw(2);
  Mask drawn{kSurface, kSurface, {}};
  for (double c : ours) drawn.on.push_back(c > 0.5);
  const std::vector<int> box = drawn.Box();
  ASSERT_GE(box[2], 0);
  // Rows through both stems, above the bar: each edge crossed goes from nothing to full
  // within two pixels.
  int edges = 0;
  for (int y = box[1] + 4; y < box[1] + (box[3] - box[1]) / 3; ++y) {
    const double* row = &ours[size_t(y) * kSurface];
    for (int x = box[0] - 3; x <= box[2] + 3; ++x) {
      if (!(row[x] <= 0.02)) continue;
      int partial = 0, end = x + 1;
      while (end < kSurface && row[end] > 0.02 && row[end] < 0.98) ++partial, ++end;
      if (end < kSurface && row[end] >= 0.98) {
        ++edges;
        EXPECT_LE(partial, 2) << "row " << y << " from " << x;
      }
    }
  }
  EXPECT_GE(edges, 4);
}

}  // namespace
