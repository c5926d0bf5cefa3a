// The font baker against the library and against PIL: the font image carries ink inside
// every glyph's rectangle and none elsewhere, both layouts of one glyph table load to equal
// records, and the library's texture coordinates equal those a Python reader computes
// from the project file, the image's place on its page and the page size.
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/font_baker.h"
#include "gamedata/image_blobs.h"
#include "inkstand_font_fixture.h"

namespace {

using inkstand_font_test::At;
using inkstand_font_test::FontGame;
using inkstand_font_test::FontGamePlan;
using kvtest::Num;
using kvtest::Str;

const char* const kInkstandFontBakerFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The image sits away from the page's corner, so texture coordinates that left out its place would
// come out wrong. Both sides are powers of two, which keeps quotients such as 40 / 512 exact in
// binary.
constexpr int kPageWidth = 512, kPageHeight = 256, kImageX = 32, kImageY = 16;

// A page holding the font image at (kImageX, kImageY), and the font asset's entry there.
FontGamePlan PageWith(const gamedata::BakedFont& font, const std::vector<std::string>& names) {
  FontGamePlan plan;
  plan.pageWidth = kPageWidth;
  plan.pageHeight = kPageHeight;
  // The page starts fully transparent, so any alpha outside the glyph rectangles must have come
  // from the font image.
  plan.page.assign(size_t(kPageWidth) * kPageHeight * 4, 0);
  // Copies row by row, with x counting bytes rather than pixels: image row 0 starts at byte (16 *
  // 512 + 32) * 4 = 32896 of the page. Nothing here checks the fit, so the image may be at most
  // 480 pixels wide and 240 high.
  for (int y = 0; y < font.imageHeight; ++y)
    for (int x = 0; x < font.imageWidth * 4; ++x)
      plan.page[(size_t(kImageY + y) * kPageWidth + kImageX) * 4 + size_t(x)] =
          font.rgba[size_t(y) * size_t(font.imageWidth) * 4 + size_t(x)];
  const int16_t w = int16_t(font.imageWidth), h = int16_t(font.imageHeight);
  // Every name gets the same entry, so fonts on this page share one image and can differ only
  // through their project files.
  for (const std::string& n : names)
    plan.fonts.push_back({.name = n,
                          .entry = {.x = kImageX,
                                    .y = kImageY,
                                    .width = w,
                                    .height = h,
                                    .cropWidth = w,
                                    .cropHeight = h,
                                    .fullWidth = w,
                                    .fullHeight = h}});
  return plan;
}

// PIL's verdict on the page: "ok", or the glyphs without ink and the stray pixels.
std::string InkReport(const std::vector<uint8_t>& page, const std::string& project, bool solid) {
  // The page and the project go to disk because the check runs in a separate Python process; the
  // directory object has to outlive that run.
  kvtest::TempDir dir;
  const std::vector<uint8_t> png = gamedata::MakePngBlob(kPageWidth, kPageHeight, page.data());
  kvtest::WriteFile(dir.File("page.png"), std::string(png.begin(), png.end()));
  kvtest::WriteFile(dir.File("font.vx"), project);
  std::ostringstream program;
  // The script takes glyphs either as a list of entries with a "Value" or as an object keyed by
  // glyph. Ink is demanded only of codes 33 to 126, and with `solid` each of their pixels must
  // have alpha 255. Rectangles of all glyphs, the space included, count as inside when stray
  // pixels are sought.
  program << "import json\nfrom PIL import Image\n"
          << "page = Image.open('" << dir.File("page.png") << "').convert('RGBA')\n"
          << "alpha = page.getchannel('A').load()\n"
          << "glyphs = json.load(open('" << dir.File("font.vx") << "'))['glyphs']\n"
          << "glyphs = [g['Value'] for g in glyphs] if isinstance(glyphs, list) else "
             "list(glyphs.values())\n"
          << "ox, oy, solid = " << kImageX << ", " << kImageY << ", " << (solid ? "True" : "False")
          << "\nbad = []\ninside = set()\n"
          << "for g in glyphs:\n"
          << "    px = [alpha[ox + g['x'] + i, oy + g['y'] + j] for i in range(g['w']) for j in "
             "range(g['h'])]\n"
          << "    inside.update((ox + g['x'] + i, oy + g['y'] + j) for i in range(g['w']) for j "
             "in range(g['h']))\n"
          << "    printable = 33 <= g['character'] <= 126\n"
          << "    if g['character'] == 32 and any(px): bad.append('ink in the space')\n"
          << "    if printable and not any(px): bad.append('no ink in %d' % g['character'])\n"
          << "    if printable and solid and min(px) != 255: bad.append('hole in %d' % "
             "g['character'])\n"
          << "stray = sum(1 for x in range(page.width) for y in range(page.height) if alpha[x, "
             "y] and (x, y) not in inside)\n"
          << "if stray: bad.append('%d pixels outside every glyph' % stray)\n"
          << "print(' '.join(bad) if bad else 'ok')\n";
  // Python's print ends with a line break, which has to go before callers can compare the result
  // with "ok" exactly.
  std::string out = kvtest::RunPython(program.str());
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(InkstandFontBaker, BlocksAreSolidAndBothLayoutsLoadToEqualRecords) {
  const gamedata::BakedFont font =
      gamedata::BakeBlockFont({{'A', 3, 5, 1, 5}, {'B', 4, 7, 0, 6}, {'_', 6, 1, -1, 6}}, 4);
  // In code order on one shelf two pixels apart: the space (4 x 7, no ink), "A", "B", "_".
  ASSERT_EQ(font.glyphs.size(), 4u);
  // Columns are code, x, y, width, height, offset and shift. Each x is the previous x plus the
  // previous width plus 2: 2 + 4 + 2 = 8, 8 + 3 + 2 = 13, 13 + 4 + 2 = 19. The space takes its
  // width and shift from the baker's second argument, 4, and its height matches the tallest block,
  // 7.
  const int expected[][7] = {{32, 2, 2, 4, 7, 0, 4},
                             {65, 8, 2, 3, 5, 1, 5},
                             {66, 13, 2, 4, 7, 0, 6},
                             {95, 19, 2, 6, 1, -1, 6}};
  for (size_t i = 0; i < 4; ++i) {
    const gamedata::BakedGlyph& g = font.glyphs[i];
    EXPECT_EQ((std::vector<int>{g.code, g.x, g.y, g.width, g.height, g.offset, g.shift}),
              std::vector<int>(expected[i], expected[i] + 7));
  }
  const std::string current = gamedata::FontProjectFile(font);
  const std::string legacy = gamedata::FontProjectFile(font, gamedata::FontLayout::kLegacy);
  FontGamePlan plan = PageWith(font, {"f_current", "f_legacy"});
  // Blocks fill their rectangles completely, so the strict form of the check applies to both
  // layouts.
  EXPECT_EQ(InkReport(plan.page, current, true), "ok");
  EXPECT_EQ(InkReport(plan.page, legacy, true), "ok");

  // The files must be in the plan before the game is built from it, since the font calls below
  // load them by name.
  plan.files = {{"f_current.vx", current}, {"f_legacy.vx", legacy}};
  FontGame game(plan);
  ASSERT_TRUE(game.Start());
  // Drops what starting the game printed, so that the lines compared below come from the two font
  // calls alone.
  game.ClearLines();
  game.Call(kvl_Script_inkstand_font_add, "f_current");
  game.Call(kvl_Script_inkstand_font_add, "f_legacy");
  EXPECT_EQ(game.Lines(), std::vector<std::string>{});
  // 4 of the 64 codes from 32 to 95: both fonts keep a map.
  for (const char* name : {"f_current", "f_legacy"})
    EXPECT_EQ(Num(game.Builtin("ds_map_size", {FontGame::Member(game.Font(name), "glyphs_map")})),
              4);
  for (const gamedata::BakedGlyph& g : font.glyphs) {
    SCOPED_TRACE(g.code);
    const RValue a = game.GlyphOf("f_current", g.code), b = game.GlyphOf("f_legacy", g.code);
    ASSERT_EQ(a.Kind(), KIND_ARRAY);
    ASSERT_EQ(b.Kind(), KIND_ARRAY);
    EXPECT_EQ(Str(At(a, 0)), Str(At(b, 0)));
    // Element 0 is the character as a string and is compared separately; element 7 is not
    // compared.
    for (int e : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11}) EXPECT_EQ(Num(At(a, e)), Num(At(b, e))) << e;
  }
  // "A" by hand: 8 pixels into an image 32 pixels into a 512-pixel page, 2 + 5 pixels
  // down an image 16 pixels down a 256-pixel page.
  const RValue a = game.GlyphOf("f_current", 'A');
  EXPECT_DOUBLE_EQ(Num(At(a, 8)), 40.0 / 512);
  EXPECT_DOUBLE_EQ(Num(At(a, 11)), (16.0 + 2 + 5) / 256);
}

TEST(InkstandFontBaker, DejaVuSans12MatchesAPythonReaderOfItsProjectFile) {
  const gamedata::BakedFont font = gamedata::BakeTrueTypeFont(kInkstandFontBakerFace, 12, 32, 126);
  // Stops the test before PageWith, whose copy would run past the end of the page if the image
  // were too tall.
  ASSERT_LE(kImageY + font.imageHeight, kPageHeight);
  const std::string project = gamedata::FontProjectFile(font);
  FontGamePlan plan = PageWith(font, {"f_main"});
  // Letters leave gaps in their rectangles, so this asks only for some ink in each printable glyph
  // and none outside.
  EXPECT_EQ(InkReport(plan.page, project, false), "ok");
  plan.files = {{"f_main.vx", project}};
  FontGame game(plan);
  ASSERT_TRUE(game.Start());
  game.Call(kvl_Script_inkstand_font_add, "f_main");
  ASSERT_TRUE(game.Registered("f_main"));

  kvtest::TempDir dir;
  kvtest::WriteFile(dir.File("f_main.vx"), project);
  std::ostringstream program;
  // Right and bottom are built from left and top, so a glyph at x 8 and 3 wide would span 0.0625 +
  // 8 / 512 = 0.078125 to 0.083984375. Printing with repr lets each double be read back unchanged,
  // which the exact comparisons below depend on.
  program << "import json\nimport numpy as np\n"
          << "glyphs = json.load(open('" << dir.File("f_main.vx") << "'))['glyphs']\n"
          << "pw, ph, ix, iy = " << kPageWidth << ", " << kPageHeight << ", " << kImageX << ", "
          << kImageY
          << "\n"
          // The image's corner in single precision, as the runtime reports a font's place.
          << "u0 = float(np.float32(ix) * (np.float32(1) / np.float32(pw)))\n"
          << "v0 = float(np.float32(iy) * (np.float32(1) / np.float32(ph)))\n"
          << "for g in sorted(glyphs.values(), key=lambda g: g['character']):\n"
          << "    l = u0 + g['x'] * (1.0 / pw)\n"
          << "    t = v0 + g['y'] * (1.0 / ph)\n"
          << "    print(g['character'], repr(l), repr(t), repr(l + g['w'] * (1.0 / pw)), "
             "repr(t + g['h'] * (1.0 / ph)))\n";
  std::istringstream lines(kvtest::RunPython(program.str()));
  // Codes 32 to 126 have no gaps, so this font keeps an array of 95 glyphs where the sparse block
  // fonts kept a map.
  EXPECT_EQ(
      Num(game.Builtin("array_length", {FontGame::Member(game.Font("f_main"), "glyphs_array")})),
      95);
  int compared = 0;
  // The loop ends at the first line that fails to parse, so empty output from Python would compare
  // nothing without failing here.
  for (double code, l, t, r, b; lines >> code >> l >> t >> r >> b; ++compared) {
    SCOPED_TRACE(code);
    const RValue glyph = game.GlyphOf("f_main", code);
    ASSERT_EQ(glyph.Kind(), KIND_ARRAY);
    EXPECT_EQ(Num(At(glyph, 8)), l);
    EXPECT_EQ(Num(At(glyph, 9)), t);
    EXPECT_EQ(Num(At(glyph, 10)), r);
    EXPECT_EQ(Num(At(glyph, 11)), b);
  }
  // Guards against that: all 95 glyphs must have been compared.
  EXPECT_EQ(compared, 95);
}

TEST(InkstandFontBaker, BlockTablesThatCannotBeBakedAreRefused) {
  // In order: a space, which the baker adds itself; the same code twice; a zero width; and a block
  // 300 pixels wide.
  const std::vector<std::vector<gamedata::BlockGlyph>> refused = {
      {{' ', 2, 2, 0, 2}},
      {{'A', 2, 2, 0, 2}, {'A', 3, 3, 0, 3}},
      {{'A', 0, 2, 0, 2}},
      {{'A', 300, 2, 0, 2}}};
  for (const auto& blocks : refused)
    EXPECT_THROW(gamedata::BakeBlockFont(blocks, 3), std::invalid_argument);
}

}  // namespace
