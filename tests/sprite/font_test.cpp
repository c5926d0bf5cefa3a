// Fonts written by the game-data writer and read back through the font table (both
// element layouts, damaged elements), glyph lookup with the missing-glyph rule, widths,
// sprite fonts, TrueType fonts from DejaVu, and the line layout of text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/chunk_walker.h"
#include "assets/font_table.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "assets/sprite_table.h"
#include "core/console.h"
#include "core/runtime_flags.h"
#include "data/save_area.h"
#include "gamedata/font_chunk.h"
#include "gamedata/game_data_writer.h"
#include "gfx/console_capture.h"
#include "gfx/texture_records.h"
#include "sprite/font.h"
#include "sprite/font_files.h"
#include "sprite/sprite.h"
#include "sprite/text.h"
#include "support/test_support.h"

namespace {

using gamedata::FontGlyphSpec;
using gamedata::FontSpec;
using gamedata::GameDataWriter;

using Capture = kvtest::CapturedConsole;

// Every upper-case letter and the space advance 5; glyphs 4 x 8 on a 128 x 16 entry.
std::vector<FontGlyphSpec> Letters(bool withBox) {
  std::vector<FontGlyphSpec> g;
  // Glyphs are added in ascending code order, so index 0 is the space, 1 is 'A' and 2 is 'B'.
  // Tests that change one glyph rely on these positions.
  g.push_back({32, 0, 0, 0, 8, 5, 0});
  for (int c = 'A'; c <= 'Z'; ++c)
    g.push_back({uint16_t(c), int16_t((c - 'A') * 4), 0, 4, 8, 5, 0});
  // The box advances 7 where letters advance 5, so a measured width tells which was used. It ends
  // at x 124 and y 16, just inside the entry.
  if (withBox) g.push_back({0x25AF, 120, 8, 4, 8, 7, 0});
  return g;
}

// Gives each test empty font and sprite tables, captured consoles and the newer runtime's rules,
// then puts the global state back. Load builds a whole game file in memory and reads only its FONT
// chunk; the file stays in a member, so its bytes last beyond the call.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = OutputConsole;
    savedDebug_ = DebugConsole;
    // The consoles are swapped before the tables are reset, so messages from the reset are
    // captured too.
    OutputConsole = &out_;
    DebugConsole = &debug_;
    savedVersion_ = g_GameHeader.version;
    savedNewer_ = g_NewerRuntime;
    // Under the newer rules a '#' in text is an ordinary character; the test for older files
    // switches this off itself.
    g_NewerRuntime = true;
    Font_Init();
    Sprite_Init();
    GR_Text_Reset();
  }
  void TearDown() override {
    // The text state and the fonts and sprites are dropped before the textures, and the saved
    // consoles come back last, so messages during the clean-up still go to the captured ones.
    GR_Text_Free();
    Font_Init();
    Sprite_Init();
    GR_Texture_FreeAll();
    g_GameHeader.version = savedVersion_;
    g_NewerRuntime = savedNewer_;
    OutputConsole = saved_;
    DebugConsole = savedDebug_;
  }

  // Writes the fonts into a file of the version and hands its FONT chunk to the table.
  bool Load(const std::vector<FontSpec>& fonts, uint8_t version = 17) {
    GameDataWriter w;
    gamedata::HeaderSpec h;
    h.version = version;
    w.SetHeader(h);
    entry_ = w.AddTexturePageEntry({0, 0, 128, 16, 0, 0, 128, 16, 128, 16, 0});
    std::vector<FontSpec> withEntries = fonts;
    // An entry of -2 stands for the texture-page entry made just above, whose index is not known
    // when a test fills in its spec. Other values are written as they are.
    for (FontSpec& f : withEntries)
      if (f.entry == -2) f.entry = entry_;
    gamedata::WriteFonts(w, withEntries);
    file_ = w.Build();
    // The offset found is that of the chunk's contents; its length is the four bytes just before.
    const long at = gamedata::FindChunk(file_, "FONT");
    if (at <= 0) return false;
    uint32_t length;
    std::memcpy(&length, file_.data() + at - 4, 4);
    GameImage image;
    image.data = file_.data();
    image.length = uint32_t(file_.size());
    g_GameHeader.version = version;
    // A new pass is begun for each load, so a fault from an earlier one neither fails this one nor
    // hides its message.
    GameData_BeginPass();
    // Two things must hold: the reader returns true, and no fault was recorded on the way.
    return Font_Load(file_.data() + at, length, image) && !GameData_PassFailed();
  }
  // A sound font of 28 glyphs: the space, 26 letters and the box. Its entry is left at -2 for Load
  // to fill in, and fields not set here keep the spec's defaults.
  FontSpec Basic(const char* name = "fnt_basic") {
    FontSpec f;
    f.name = name;
    f.displayName = "Squares";
    f.entry = -2;
    f.glyphs = Letters(true);
    return f;
  }
  // The text's lines as UTF-8 strings.
  std::vector<std::string> Lines(const char* text, int32_t width) {
    TStringList list;
    GR_Text_SplitLines(text, width, &list);
    std::vector<std::string> lines;
    for (TStringListNode* n = list.head; n; n = n->next) {
      std::string s;
      // Lines are zero-terminated code points. Each is narrowed to one char, which is right only
      // for the ASCII text these tests use.
      for (const uint32_t* c = n->line; *c; ++c) s += char(*c);
      lines.push_back(s);
    }
    return lines;
  }

  Capture out_, debug_;
  tagIConsole* saved_ = nullptr;
  tagIConsole* savedDebug_ = nullptr;
  int savedVersion_ = 0;
  bool savedNewer_ = false;
  int entry_ = -1;
  std::vector<uint8_t> file_;
};

TEST_F(FontTest, ElementsOfBothLayoutsReadBack) {
  struct Case {
    uint8_t version;
    float size;
    int32_t verticalOffset;
  } cases[] = {{17, -10.5f, 3}, {17, 12, -2}, {15, 9, 7}};
  // A negative size in the table only marks the case of a font of size 10.5, whose size is not
  // whole; the other two sizes are whole.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.version));
    FontSpec f = Basic();
    f.size = c.size < 0 ? 10.5f : c.size;
    f.bold = true;
    f.first = 32;
    f.charset = 1;
    f.antialias = 2;
    f.last = 90;
    f.scaleX = 1.5f;
    f.scaleY = 2;
    f.verticalOffset = c.verticalOffset;
    // Glyph 1 is 'A', the one whose kerning count is checked at the end of the loop.
    f.glyphs[1].kerning = {{66, -1}, {67, 2}};
    // The second font is written as absent. It still takes index 1 and counts towards the total,
    // but does not exist and has no name.
    ASSERT_TRUE(Load({f, FontSpec{.present = false}}, c.version));
    ASSERT_EQ(Font_GetCount(), 2);
    CFontKV* font = Font_Data(0);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_GetName(0), "fnt_basic");
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_EQ(Font_Find("fnt_basic"), 0);
    EXPECT_STREQ(font->GetFontName(), "Squares");
    EXPECT_FLOAT_EQ(font->GetSize(), c.size < 0 ? 10.5f : c.size);
    EXPECT_TRUE(font->GetBold());
    EXPECT_EQ(font->charset, 1);
    EXPECT_EQ(font->antialias, 2);
    EXPECT_EQ(font->GetLast(), 90);
    // Version 15 expects 0 although the spec asks for 7, since that layout does not carry the
    // vertical offset.
    EXPECT_EQ(font->verticalOffset, c.version >= 17 ? c.verticalOffset : 0);
    EXPECT_EQ(font->glyphCount, 28);
    // The plain line height is that of the tallest glyph; the scale comes in only through
    // GetLineHeight.
    EXPECT_EQ(font->lineHeight, 8);
    EXPECT_EQ(font->GetLineHeight(), 16);  // 8 x scale 2
    EXPECT_EQ(font->pageWidth, 128);
    const FontGlyph* a = font->GetGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kerningCount, 2);
  }
  // The size word holds the negated size's bits for a size that is not whole.
  EXPECT_EQ(gamedata::FontSizeWord(12), 12u);
  EXPECT_EQ(gamedata::FontSizeWord(10.5f) & 0x80000000u, 0x80000000u);
}

TEST_F(FontTest, DamagedElementsFailTheLoadNamingTheFont) {
  struct Case {
    const char* what;
    FontSpec font;
  } cases[] = {
      {"glyph past the entry",
       [&] {
         FontSpec f = Basic("fnt_wide");
         f.glyphs[3].x = 126;  // 126 + 4 > 128
         return f;
       }()},
      {"glyph count past the file",
       [&] {
         FontSpec f = Basic("fnt_count");
         // The count written to the file is far above the 28 glyphs that follow, so a reader
         // trusting it would run past the data.
         f.glyphCountOverride = 0x3FFFFFFF;
         return f;
       }()},
      {"scale not a number",
       [&] {
         FontSpec f = Basic("fnt_scale");
         // Comparisons with a NaN are false, so a plain test for a value too small or too large
         // does not catch it.
         f.scaleX = std::nanf("");
         return f;
       }()},
      {"negative height",
       [&] {
         FontSpec f = Basic("fnt_height");
         f.glyphs[2].height = -3;
         return f;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    debug_.text.clear();
    EXPECT_FALSE(Load({c.font}));
    EXPECT_NE(GameData_FirstFault(), std::string()) << c.what;
    // Each case has a font name of its own, so finding it in the fault also shows that the message
    // belongs to this load.
    EXPECT_NE(std::string(GameData_FirstFault()).find(c.font.name), std::string::npos)
        << GameData_FirstFault();
  }
}

TEST_F(FontTest, MissingCharactersUseTheBoxOrNothing) {
  FontSpec noBox = Basic("fnt_nobox");
  noBox.glyphs = Letters(false);
  ASSERT_TRUE(Load({Basic(), noBox}));
  CFontKV* box = Font_Data(0);
  CFontKV* bare = Font_Data(1);
  const uint32_t lower[] = {'a', 0};
  // The last character lies above 16 bits, while glyph codes are 16-bit. It must count as missing
  // and not be cut down to some other code.
  const uint32_t upperLower[] = {'A', 'a', 0x1F600, 0};
  EXPECT_EQ(box->GetGlyph('a'), box->GetGlyph(0x25AF));
  EXPECT_EQ(box->GetTextWidth(lower), 7);
  // 'A' advances 5 and the two missing characters take the box's 7 each, 19 in all.
  EXPECT_EQ(box->GetTextWidth(upperLower), 5 + 7 + 7);
  EXPECT_EQ(bare->GetGlyph('a'), nullptr);
  EXPECT_EQ(bare->GetGlyph(0x25AF), nullptr);
  // Without a box the missing characters add no width, leaving the 5 of 'A'.
  EXPECT_EQ(bare->GetTextWidth(upperLower), 5);
  EXPECT_EQ(bare->GetTextWidth(nullptr), 0);
  const uint32_t empty[] = {0};
  EXPECT_EQ(bare->GetTextWidth(empty), 0);
}

// Every character finds the glyph of its code, or the missing-glyph stand-in, whatever the
// shape of the font's table: one unbroken run, runs with gaps (the stand-in past the end),
// a code held twice, and a table replaced under the same font.
TEST_F(FontTest, EveryCharacterFindsItsGlyphWhateverTheTableHolds) {
  // Appends the codes from one bound to the other, both included, to the list passed in. Nested
  // calls therefore build runs with a gap between them.
  auto run = [](uint32_t from, uint32_t to, std::vector<uint16_t> codes = {}) {
    for (uint32_t c = from; c <= to; ++c) codes.push_back(uint16_t(c));
    return codes;
  };
  struct Table {
    const char* what;
    std::vector<uint16_t> codes;  // in order
  };
  std::vector<uint16_t> gapped = run(97, 122, run(32, 90));
  gapped.push_back(uint16_t(kMissingGlyph));
  const Table tables[] = {{"one run", run(32, 126)},
                          {"runs with gaps", gapped},
                          {"a code twice", {65, 65, 66, 70}},
                          {"replaced by a later run", run(40, 140)},
                          {"one glyph", {200}}};
  // One font serves all the tables, so anything a lookup remembers from the previous table would
  // show as a wrong glyph in the next.
  CFontKV font;
  for (const Table& t : tables) {
    SCOPED_TRACE(t.what);
    // The table below points into these records, so the vector gets its full size first and must
    // not grow afterwards.
    std::vector<FontGlyph> records(t.codes.size());
    std::vector<FontGlyph*> table;
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].code = t.codes[i];
      records[i].shift = int16_t(i);
      table.push_back(&records[i]);
    }
    font.glyphs = table.data();
    font.glyphCount = int32_t(table.size());
    const FontGlyph* missing = nullptr;
    for (const FontGlyph& g : records)
      if (g.code == kMissingGlyph) missing = &g;
    // Mismatches are counted and checked once, so a broken lookup gives one failure per table
    // instead of hundreds.
    int wrong = 0;
    for (uint32_t c = 0; c < 300; ++c) {
      const FontGlyph* got = font.GetGlyph(c);
      bool held = false;
      // Only the code is compared, so for the code held twice either of its glyphs is accepted.
      for (uint16_t code : t.codes) held |= code == c;
      if (held)
        wrong += !got || got->code != c;
      else
        wrong += got != missing;
    }
    EXPECT_EQ(wrong, 0);
  }
  // The last table went out of scope with the loop, so the font must not be left pointing at it
  // when it is destroyed.
  font.glyphs = nullptr;  // the tables belong to this test
  font.glyphCount = 0;
}

TEST_F(FontTest, WidthsTruncateAfterEveryCharacter) {
  FontSpec f = Basic();
  // The first letter gives 5.6, cut to 5; adding 5.6 gives 10.6, cut to 10. Truncating only the
  // total of 11.2 would give 11.
  f.scaleX = 1.4f;
  for (FontGlyphSpec& g : f.glyphs) g.shift = 4;  // 5.6 each after scaling
  ASSERT_TRUE(Load({f}));
  const uint32_t two[] = {'A', 'B', 0};
  EXPECT_EQ(Font_Data(0)->GetTextWidth(two), 10);
}

TEST_F(FontTest, LinesFollowTheBreakAndWrapRules) {
  ASSERT_TRUE(Load({Basic()}));
  // The font has to be set and chosen before text is split, because wrapping measures words with
  // it.
  GR_Text_SetFont(0);
  GR_Text_ChooseFont();
  using L = std::vector<std::string>;
  struct Case {
    const char* what;
    const char* text;
    // A width of -1 turns wrapping off and leaves only the breaks in the text.
    int32_t width;
    L lines;
  } cases[] = {
      {"empty", "", -1, {}},
      {"A then LF", "A\n", -1, {"A"}},
      {"lone LF", "\n", -1, {""}},
      {"CR LF", "A\r\nB", -1, {"A", "B"}},
      {"LF CR", "A\n\rB", -1, {"A", "B"}},
      {"CR CR", "A\r\rB", -1, {"A", "", "B"}},
      {"CR LF LF", "A\r\n\nB", -1, {"A", "", "B"}},
      {"CR LF pair with wrapping", "A\r\nB", 100, {"A", "B"}},
      // 5 + 5 + 1 + 3 letters of 5: the first word and the space fit with three more.
      {"two words wrapped", "ABCDE FGHIJ", 45, {"ABCDE", "FGHIJ"}},
      {"one long word", "ABCDEFGHIJ", 20, {"ABCDEFGHIJ"}},
      {"leading spaces", "  AB", 10, {"  AB"}},
      {"spaces only", "   ", 10, {""}},
  };
  // CR LF and LF CR count as one break, but CR CR as two. A break at the very end adds no further
  // line. A word wider than the limit stays whole, and the space where a line wraps is dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lines(c.text, c.width), c.lines);
  }
  // Texts of more lines and characters than a list holds in itself, laid out into one list
  // after one another, long and short, as their own fresh lists lay them out.
  std::string manyLines, longLine(300, 'Q'), longWrapped;
  L manyExpected, wrappedExpected;
  // Each word of 8 letters is 40 wide. It fits in 45 alone but not with another, which would need
  // 85, so the wrapped text gives one word per line.
  for (int i = 0; i < 20; ++i) {
    manyLines += std::string(1, char('A' + i)) + "\n";
    manyExpected.push_back(std::string(1, char('A' + i)));
    longWrapped += (i ? " " : "") + std::string(8, char('A' + i));
    wrappedExpected.push_back(std::string(8, char('A' + i)));
  }
  // Long and short texts alternate, so lines or characters left from a longer text would show in
  // the shorter one after it.
  const struct {
    std::string text;
    int32_t width;
    L lines;
  } sequence[] = {{manyLines, -1, manyExpected},
                  {"AB\nC", -1, {"AB", "C"}},
                  {longLine, -1, {longLine}},
                  {longWrapped, 45, wrappedExpected},
                  {"D", 45, {"D"}},
                  {manyLines, -1, manyExpected}};
  TStringList one;
  for (const auto& c : sequence) {
    SCOPED_TRACE(c.text.substr(0, 12));
    EXPECT_EQ(Lines(c.text.c_str(), c.width), c.lines);
    // The same text goes into a fresh list above and into the reused one here; both must give the
    // same lines.
    GR_Text_SplitLines(c.text.c_str(), c.width, &one);
    L got;
    for (TStringListNode* n = one.head; n; n = n->next) {
      std::string line;
      for (const uint32_t* ch = n->line; *ch; ++ch) line += char(*ch);
      got.push_back(line);
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(one.count, int32_t(c.lines.size()));
  }
  // Checked before the width 0 case, which is the first one meant to write a message.
  EXPECT_EQ(out_.text, "");
  // Nothing fits in width 0: the message and no lines.
  EXPECT_EQ(Lines("AB", 0), L{});
  EXPECT_NE(out_.text.find("string \"AB\" with width 0 - unable to fit\ncallstack - "),
            std::string::npos)
      << out_.text;
}

TEST_F(FontTest, OlderFilesTurnHashesIntoLineBreaks) {
  ASSERT_TRUE(Load({Basic()}));
  GR_Text_SetFont(0);
  // Switched off only after the font is loaded, so it is the splitting of text that sees the older
  // rules.
  g_NewerRuntime = false;
  using L = std::vector<std::string>;
  EXPECT_EQ(Lines("A#B", -1), (L{"A", "B"}));
  // The text is A\#B: the backslash keeps the hash as a character and is itself dropped.
  EXPECT_EQ(Lines("A\\#B", -1), (L{"A#B"}));
  g_NewerRuntime = true;
  EXPECT_EQ(Lines("A#B", -1), (L{"A#B"}));
}

TEST_F(FontTest, MeasuresCountTheLastLineFullHeight) {
  FontSpec f = Basic();
  for (FontGlyphSpec& g : f.glyphs) {
    // The box normally starts at y 8, where a height of 16 would run past the entry's 16 rows and
    // fail the load, so the glyphs are moved to the top.
    g.y = 0;
    g.height = 16;
  }
  ASSERT_TRUE(Load({f}));
  GR_Text_SetFont(0);
  // The first line counts the separation of 20 and the last its own 16, not 2 x 20.
  EXPECT_EQ(GR_Text_StringHeight("A\nB", 20, -1), 36);
  EXPECT_EQ(GR_Text_StringHeight("", -1, -1), 0);
  EXPECT_EQ(GR_Text_StringHeight("\n", -1, -1), 16);
  // The width is that of the widest line, here four letters of 5, whatever its place in the text.
  EXPECT_EQ(GR_Text_StringWidth("AB\nABCD", -1, -1), 20);
  EXPECT_EQ(GR_Text_StringWidth("", -1, -1), 0);
}

TEST_F(FontTest, TextStateKeepsOnlyKnownValues) {
  ASSERT_TRUE(Load({Basic()}));
  GR_Text_SetFont(0);
  EXPECT_EQ(GR_Text_GetFont(), 0);
  GR_Text_SetFont(7);  // no such font: the default one
  EXPECT_EQ(GR_Text_GetFont(), -1);
  for (int32_t v : {0, 1, 2}) {
    GR_Text_SetHAlign(v);
    EXPECT_EQ(GR_Text_GetHAlign(), v);
  }
  GR_Text_SetVAlign(3);
  EXPECT_EQ(GR_Text_GetVAlign(), 0);
  // The loop above left the alignment at 2, so 0 shows that an unknown value resets it and does
  // not merely leave it unchanged.
  GR_Text_SetHAlign(-1);
  EXPECT_EQ(GR_Text_GetHAlign(), 0);
}

TEST_F(FontTest, BuiltinFontHoldsItsSampleRows) {
  CFontKV font;
  ASSERT_TRUE(font.ConstructBuiltin(kBuiltinFont));
  EXPECT_STREQ(font.GetFontName(), kBuiltinFont.displayName);
  EXPECT_EQ(font.glyphCount, 96);
  EXPECT_EQ(font.pageWidth, 256);
  EXPECT_EQ(font.pageHeight, 128);
  EXPECT_EQ(font.GetFirst(), 32);
  EXPECT_EQ(font.charset, 1);
  EXPECT_EQ(font.antialias, 2);
  struct Row {
    uint32_t code;
    int x, y, width, height, shift, offset;
  } rows[] = {{32, 2, 2, 9, 20, 9, 0}, {33, 117, 65, 3, 17, 9, 3}, {65, 76, 2, 9, 17, 9, 0}};
  // The sampled rows are the space, '!' and 'A'. All three advance 9; the '!' is only 3 wide and
  // starts 3 in, which centres it.
  for (const Row& r : rows) {
    const FontGlyph* g = font.GetGlyph(r.code);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->x, r.x);
    EXPECT_EQ(g->y, r.y);
    EXPECT_EQ(g->width, r.width);
    EXPECT_EQ(g->height, r.height);
    EXPECT_EQ(g->shift, r.shift);
    EXPECT_EQ(g->offset, r.offset);
  }
}

TEST_F(FontTest, DebugFontReadsItsByteTable) {
  uint8_t bytes[105 * 4] = {};
  bytes[0] = 255, bytes[1] = 2, bytes[2] = 7, bytes[3] = 13;  // space
  bytes[4] = 7, bytes[5] = 2, bytes[6] = 7, bytes[7] = 13;    // "!"
  CFontKV font;
  font.ConstructDebug(bytes, 32, 136, -1);
  EXPECT_STREQ(font.GetFontName(), "debug");
  // The upper bound of 136 is exclusive: codes 32 to 135 make 104 glyphs.
  EXPECT_EQ(font.glyphCount, 104);
  EXPECT_FLOAT_EQ(font.inset, 0.5f);
  const FontGlyph* bang = font.GetGlyph('!');
  ASSERT_NE(bang, nullptr);
  EXPECT_EQ(bang->x, 7);
  EXPECT_EQ(bang->shift, 7);
  EXPECT_EQ(font.lineHeight, 13);
}

TEST_F(FontTest, SpriteFontOfThreeFramesGetsItsSpace) {
  const int32_t index = Sprite_New();
  CSprite* s = Sprite_Data(index);
  // The size is width x height x frames x 4 bytes a pixel. LoadFromPixels gets the strip's full
  // width of 18 and divides it among the 3 frames.
  std::vector<uint8_t> px(size_t(6 * 4 * 3 * 4), 255);  // a strip of three 6 x 4 frames
  ASSERT_TRUE(s->LoadFromPixels(px.data(), 18, 4, 3, false, false, false, 0, 0, true));
  ASSERT_TRUE(s->HasEntries());
  CFontKV font;
  ASSERT_TRUE(font.ConstructFromSprite(index, "ABC", false, 2));
  // Three characters were given; the space is added as a fourth glyph since "ABC" lacks one.
  EXPECT_EQ(font.glyphCount, 4);
  EXPECT_EQ(font.GetFirst(), 32);
  // The last code is the first plus the glyph count, 32 + 4, and not the code of 'C'.
  EXPECT_EQ(font.GetLast(), 36);
  const FontGlyph* space = font.GetGlyph(' ');
  ASSERT_NE(space, nullptr);
  // The added space advances by the frame's width of 6 plus the separation of 2.
  EXPECT_EQ(space->shift, 6 + 2);
  // In a sprite font the glyph's width field holds a frame index; 'B' is the second character, so
  // frame 1.
  EXPECT_EQ(font.GetGlyph('B')->width, 1);  // the frame drawn for it

  // Through the table: consecutive characters from 65, one per frame.
  const int32_t f = Font_AddSprite(index, 65, false, 0);
  ASSERT_GE(f, 0);
  EXPECT_STREQ(Font_GetName(f), ("__newfont" + std::to_string(f)).c_str());
  EXPECT_NE(Font_Data(f)->GetGlyph('C'), nullptr);
  // Three frames from 65 cover 'A' to 'C', so 'D' has no glyph.
  EXPECT_EQ(Font_Data(f)->GetGlyph('D'), nullptr);
  // A missing sprite makes no font and takes no slot.
  const int32_t count = Font_GetCount();
  EXPECT_EQ(Font_AddSpriteExt(999, "AB", false, 0), -1);
  EXPECT_EQ(Font_GetCount(), count);
  EXPECT_TRUE(Font_Delete(f));
  // Deleting the same index again is refused with false and raises no error.
  EXPECT_FALSE(Font_Delete(f));
}

// Adds a folder holding a real TrueType file to the font fixture. As a member, the folder is made
// before SetUp and removed only after TearDown, so the file is there as long as fonts made from
// it.
class TrueTypeTest : public FontTest {
 protected:
  void TearDown() override {
    // Fonts are dropped here first, ahead of the text state that the base fixture frees before its
    // own Font_Init.
    Font_Init();
    FontTest::TearDown();
  }
  kvtest::FontFiles files_;
};

TEST_F(TrueTypeTest, AddedFontsStoreTheirRangeAndMeasure) {
  // The range of -5 to 300 is clamped to 0 to 255 when stored, as the next checks show.
  const int32_t f = Font_Add("DejaVuSans.ttf", 12, false, false, -5, 300);
  ASSERT_GE(f, 0) << debug_.text;
  CFontKV* font = Font_Data(f);
  EXPECT_EQ(font->GetFirst(), 0);
  EXPECT_EQ(font->GetLast(), 255);
  EXPECT_GT(font->glyphCount, 1000);          // every mapped character below 0x10000
  EXPECT_NE(font->GetGlyph(0x410), nullptr);  // Cyrillic A, far past the range
  const uint32_t two[] = {'i', 'i', 0};
  // Two equal letters measure exactly twice the single advance, so no fraction builds up between
  // them.
  EXPECT_EQ(font->GetTextWidth(two), 2 * font->GetCharShift('i'));
  EXPECT_GT(font->GetLineHeight(), 12);
  EXPECT_GE(font->cache.cellCount, 1);

  const int32_t count = Font_GetCount();
  // A file that cannot be found gives -1, takes no slot in the table and names the file on the
  // debug console.
  EXPECT_EQ(Font_Add("missing.ttf", 12, false, false, 32, 127), -1);
  EXPECT_EQ(Font_GetCount(), count);
  EXPECT_NE(debug_.text.find("FreeType :: unable to find font file missing.ttf\n"),
            std::string::npos);
}

// DejaVu Sans with its horizontal header's line metrics and widest advance set as a
// damaged face may claim them.
void WriteFaceWithHugeLineMetrics(const std::string& from, const std::string& to) {
  std::string font = kvtest::ReadFile(from);
  // TrueType numbers are big-endian. The cast to uint8_t keeps bytes above 127 from being
  // sign-extended.
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(font[at])) << 8 | uint8_t(font[at + 1]); };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  auto put16 = [&](size_t at, uint32_t v) {
    font[at] = char(v >> 8);
    font[at + 1] = char(v);
  };
  size_t hhea = 0, os2 = 0;
  // The table count is at byte 4 and the directory starts at byte 12 with 16 bytes per table: the
  // tag first, the table's offset 8 bytes in.
  for (uint32_t i = 0, n = u16(4); i < n; ++i) {
    if (font.compare(12 + 16 * i, 4, "hhea") == 0) hhea = u32(12 + 16 * i + 8);
    if (font.compare(12 + 16 * i, 4, "OS/2") == 0) os2 = u32(12 + 16 * i + 8);
  }
  ASSERT_NE(hhea, 0u);
  ASSERT_NE(os2, 0u);
  // Ascender and descender in both tables (either may be the one used), and the widest
  // advance.
  for (size_t at : {hhea + 4, os2 + 68, os2 + 74}) put16(at, 32000);
  // Descenders are signed and point down: 0x10000 - 32000 is 33536, which reads as -32000 in 16
  // bits.
  for (size_t at : {hhea + 6, os2 + 70}) put16(at, 0x10000 - 32000);
  // This descent is an unsigned distance, so it is written as plain 32000.
  put16(os2 + 76, 32000);
  put16(hhea + 10, 0x7FFF);
  kvtest::WriteFile(to, font);
}

// A cell the cache page cannot hold a few of would make every glyph drawn clear a whole
// page: such a face is refused, and a sound one at the same size keeps cells on the page.
TEST_F(TrueTypeTest, AFaceWhoseCellsDoNotFitItsCachePageIsRefused) {
  // The altered copy goes next to the sound one, since fonts are looked up by name in that folder.
  WriteFaceWithHugeLineMetrics(files_.dir() + "/DejaVuSans.ttf", files_.dir() + "/huge.ttf");
  const int32_t count = Font_GetCount();
  EXPECT_EQ(Font_Add("huge.ttf", 48, false, false, 32, 127), -1);
  EXPECT_EQ(Font_GetCount(), count);
  EXPECT_NE(debug_.text.find("FreeType :: huge.ttf: its glyph cell of "), std::string::npos)
      << debug_.text;

  // The same size of 48 with the sound face shows that the refusal comes from the face's metrics
  // and not from the size.
  const int32_t f = Font_Add("DejaVuSans.ttf", 48, false, false, 32, 127);
  ASSERT_GE(f, 0) << debug_.text;
  const GlyphCache& cache = Font_Data(f)->cache;
  EXPECT_GE(cache.cellCount, kUsefulCacheCells);
  // A cell needs 4 pixels beyond its own size in each direction to fit on the cache page.
  EXPECT_LE(cache.cellWidth + 4, cache.textureWidth);
  EXPECT_LE(cache.cellHeight + 4, cache.textureHeight);
}

}  // namespace

#include "assets/resource_builtins.h"
#include "core/value_array.h"
#include "gfx/quad_drawing.h"
#include "gfx/texture_handles.h"
#include "sprite/draw_sprite_builtins.h"
#include "support/builtin_call.h"

namespace {

void RegisterFontAndTextBuiltins() {
  FontTable_Register();
  g_ResourceFamilyHooks.Fonts();
  SpriteTextFontTexture_Register();
}

// Runs the script-callable functions on the same tables as FontTest. The base SetUp comes first,
// so registration happens with the consoles already captured.
class FontBuiltinTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    kvtest::EnsureBuiltins("font_get_first", RegisterFontAndTextBuiltins);
  }
};

TEST_F(FontBuiltinTest, MissingFontsAnswerTheirDefaults) {
  using kvtest::CallBuiltin;
  using kvtest::Num;
  ASSERT_TRUE(Load({Basic()}));
  struct Case {
    const char* name;
    // Font 0 is the loaded one and font 4 is past the end of the table. Size 12 and last character
    // 127 come from the spec's defaults, as Basic sets neither.
    double present, missing;
  } cases[] = {
      {"font_exists", 1, 0},     {"font_get_size", 12, 0},   {"font_get_bold", 0, 0},
      {"font_get_italic", 0, 0}, {"font_get_first", 32, -1}, {"font_get_last", 127, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Num(CallBuiltin(c.name, {RValue(0.0)})), c.present);
    EXPECT_EQ(Num(CallBuiltin(c.name, {RValue(4.0)})), c.missing);
  }
  EXPECT_EQ(kvtest::Str(CallBuiltin("font_get_name", {RValue(4.0)})), "<undefined>");
  EXPECT_EQ(kvtest::Str(CallBuiltin("font_get_fontname", {RValue(0.0)})), "Squares");
  // Deletion comes after the checks that need font 0. The second call raises an error, where
  // Font_Delete itself only returns false.
  EXPECT_EQ(Num(CallBuiltin("font_delete", {RValue(0.0)})), 1.0);
  EXPECT_EQ(kvtest::ErrorOf([] { CallBuiltin("font_delete", {RValue(0.0)}); }),
            "Trying to delete non-existing font.");
  // Each refusal has to raise exactly this message. In the replace case neither the font nor the
  // sprite exists, and it is the font that is reported.
  struct Refusal {
    const char* name;
    std::vector<RValue> args;
    const char* message;
  } refusals[] = {
      {"font_add_sprite",
       {RValue(9.0), RValue(65.0), RValue(0.0), RValue(0.0)},
       "Trying to create font from non-existing sprite."},
      {"font_replace_sprite",
       {RValue(3.0), RValue(9.0), RValue(65.0), RValue(0.0), RValue(0.0)},
       "Trying to replace non-existing font."},
  };
  for (const Refusal& r : refusals)
    EXPECT_EQ(kvtest::ErrorOf([&] { CallBuiltin(r.name, r.args); }), r.message) << r.name;
  EXPECT_EQ(Num(CallBuiltin("font_add_get_enable_aa", {})), 1.0);
}

TEST_F(FontBuiltinTest, MeasuredValuesUseTheirTextForm) {
  using kvtest::CallBuiltin;
  using kvtest::Num;
  FontSpec digits = Basic("fnt_digits");
  // The digits and the point advance 6 while letters advance 5, so the widths below can only come
  // from the number's text.
  for (uint16_t c : {'0', '1', '2', '3', '5', '.'}) digits.glyphs.push_back({c, 0, 0, 4, 8, 6, 0});
  ASSERT_TRUE(Load({digits}));
  GR_Text_SetFont(0);
  // A whole number is measured without decimals, as the single digit 3. With two decimals, 12.5
  // has five characters of 6.
  EXPECT_EQ(Num(CallBuiltin("string_width", {RValue(3.0)})), 6.0);
  EXPECT_EQ(Num(CallBuiltin("string_width", {RValue(12.5)})), 30.0);  // "12.50"
  EXPECT_EQ(
      Num(CallBuiltin("string_height_ext", {RValue("ABCDE FGHIJ"), RValue(20.0), RValue(45.0)})),
      28.0);  // two lines: 20 + 8
}

// A texture handle is followed as a texture-page entry only while the runner holds that
// entry; any other value, however large and of whatever kind, answers as a texture id
// would (the default coordinates, a width of 1) instead of being read as an address.
TEST_F(FontBuiltinTest, TextureHandlesFollowOnlyLiveEntries) {
  using kvtest::CallBuiltin;
  using kvtest::Num;
  const std::vector<uint8_t> pixels(8 * 4 * 4, 0xff);
  // The page is 8 x 4, so the expected coordinates are exact fractions.
  const int32_t page = GR_Texture_CreateFromPixels(8, 4, pixels.data(), uint32_t(pixels.size()));
  ASSERT_GE(page, 0);
  // The entry covers 4 x 2 pixels at (2, 1) of the page: 2/8, 1/4, 6/8 and 3/4 give the first four
  // values below.
  TexturePageEntry entry{2, 1, 4, 2, 3, 5, 4, 2, 8, 4, int16_t(page)};
  const auto uvs = [](RValue handle) {
    const RValue r = CallBuiltin("texture_get_uvs", {handle});
    std::vector<double> out;
    for (int32_t i = 0; i < Array_Length(r.arr); ++i) out.push_back(Num(*Array_Entry(r.arr, i)));
    return out;
  };
  // Builds a pointer value from any integer, so addresses that were never allocated can be passed
  // without being read here.
  const auto pointer = [](intptr_t value) {
    RValue v;
    v.kind = KIND_PTR;
    v.ptr = reinterpret_cast<void*>(value);
    return v;
  };
  const auto int64 = [](int64_t value) {
    RValue v;
    v.kind = KIND_INT64;
    v.v64 = value;
    return v;
  };
  const std::vector<double> defaults = {0, 0, 1, 1, 0, 0, 1, 1};
  // Kept as an integer so that the same address can be passed both as a pointer and as a 64-bit
  // integer.
  const intptr_t address = reinterpret_cast<intptr_t>(&entry);

  TextureHandles_RegisterEntry(&entry);
  EXPECT_EQ(uvs(pointer(address)), (std::vector<double>{0.25, 0.25, 0.75, 0.75, 3, 5, 0.5, 0.5}));
  // Only the registration ends; the entry itself stays in memory. A handle still followed to it
  // would give 0.25 and 0.75 instead of the defaults, so the mistake would show without a crash.
  TextureHandles_UnregisterEntry(&entry);

  struct Case {
    const char* what;
    RValue handle;
  } cases[] = {
      {"the entry once forgotten", pointer(address)},
      {"the all-ones pointer", pointer(-1)},
      {"a pointer past the texture table", pointer(0x10000)},
      {"a made-up address", pointer(intptr_t(0x7fff00001000))},
      {"a huge number", RValue(1e15)},
      {"a 64-bit integer address", int64(int64_t(address))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(uvs(c.handle), defaults);
    // The page is 8 wide and 4 high, so a size of 1 also shows that no handle reached it.
    EXPECT_EQ(Num(CallBuiltin("texture_get_width", {c.handle})), 1.0);
    EXPECT_EQ(Num(CallBuiltin("texture_get_height", {c.handle})), 1.0);
  }
  GR_Texture_Free(page);
}

}  // namespace
