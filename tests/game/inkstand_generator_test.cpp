// The rich-text model generator: set-up, the character loop, glyph quads, wrapping,
// lines and pages, the end of the text, alignment and page finishing, on fonts made in
// the test and read back from the vertices the generator writes and builds.
#include <cmath>

#include "inkstand_generator_fixture.h"
#include "vm/runtime_error.h"

using inkstand_test::InkstandGeneratorTest;
using inkstand_test::TestGlyph;
using inkstand_test::Text;
using inkstand_test::Vertex;

namespace {

// ---- Set-up ------------------------------------------------------------------------------

class InkstandGeneratorSetUp : public InkstandGeneratorTest {};

// Each case checks how set-up derives its limits. The wrap width is divided by the fit scale, so
// 100 at 0.5 gives 200, while -1 stays -1 for no limit. A negative minimum height becomes 0.
// Heights are fixed once a maximum is given that does not exceed the minimum: 20 and 20 are fixed,
// 20 and 21 are not, and a maximum of -1 is no maximum at all.
TEST_F(InkstandGeneratorSetUp, SettingsFromTheElementAndTheModel) {
  MakeLetters();
  struct Case {
    double fitScale, wrapWidth, minHeight, maxHeight;
    double modelWidth, lineMin;
    bool fixed;
    double half;
  } cases[] = {
      {0.5, 100, -1, -1, 200, 0, false, 0}, {1, -1, -5, -1, -1, 0, false, 0},
      {1, 100, 20, 20, 100, 20, true, 10},  {1, 100, 15.9, 10, 100, 15.9, true, 7},
      {1, 100, 20, 21, 100, 20, false, 0},  {1, 100, 50, -1, 100, 50, false, 0},
  };
  for (const Case& c : cases) {
    const RValue model = EmptyModel();
    const RValue element = Element("a");
    SetMember(element, "wrap_max_width", c.wrapWidth);
    SetMember(element, "line_height_min", c.minHeight);
    SetMember(element, "line_height_max", c.maxHeight);
    Call(model, "reset");
    // The scale has to be in place between the reset and the set-up, because the set-up already
    // divides the wrap width by it.
    SetMember(model, "fit_scale", c.fitScale);
    inkstand::GeneratorState s;
    ASSERT_TRUE(inkstand::SetUpGeneration(s, AsInstance(model.obj), game.Global(), element));
    EXPECT_DOUBLE_EQ(Num(s.model_max_width), c.modelWidth) << c.wrapWidth;
    EXPECT_DOUBLE_EQ(Num(s.line_height_min), c.lineMin) << c.minHeight;
    EXPECT_EQ(Num(s.line_height_fixed), c.fixed ? 1 : 0) << c.minHeight << " " << c.maxHeight;
    if (c.fixed) {
      // The half height is rounded down: a minimum of 15.9 gives 7.95 and so 7. The first line's
      // centre starts at the same value.
      EXPECT_EQ(Num(s.half_line_height), c.half);
      EXPECT_EQ(Num(s.line_centre_y), c.half);
    } else {
      // Without fixed heights there is no half height to know in advance, and the field is left
      // undefined.
      EXPECT_EQ(s.half_line_height.Kind(), KIND_UNDEFINED);
    }
    EXPECT_EQ(Num(s.font_space_width), 5);
    // Both values come from the space glyph that MakeFont puts first: 5 wide and 15 high.
    EXPECT_EQ(Num(s.font_line_height), 15);
    EXPECT_EQ(s.loop_budget, 2);
  }
}

// Building a model needs a starting font, and that font needs a glyph for code 32, since the space
// width and the line height are read from it. Either lack ends the build with an error.
TEST_F(InkstandGeneratorSetUp, NoDefaultFontAndNoSpaceAreFatal) {
  MakeLetters();
  const RValue noFont = Element("a", "test");
  SetMember(noFont, "starting_font", RValue());
  EXPECT_EQ(kvtest::ErrorOf([&] { Build(noFont); }),
            "Inkstand:\nThe default font has not been set\nCheck that you've added fonts to "
            "Inkstand (inkstand_font_add() / inkstand_font_add_from_sprite() etc.)\n ");

  const RValue font = NewFont("nospace", "test");
  SetMember(font, "glyphs_map", Builtin("ds_map_create", {}));
  // Clears the output captured so far, so that the comparison below sees the one line this error
  // logs.
  game.ClearLines();
  EXPECT_EQ(kvtest::ErrorOf([&] { Build(Element("a", "nospace")); }),
            "Inkstand:\nThe space character is missing from font definition for \"nospace\"\n ");
  EXPECT_EQ(game.Lines(),
            (std::vector<std::string>{
                "Inkstand: The space character is missing from font definition for \"nospace\""}));

  // Should the report return, nothing is built and the result is undefined.
  const RValue model = NewModel();
  const RValue element = Element("a", "nospace");
  // While this object lives an error returns to its caller instead of unwinding, which lets the
  // call below run on past the report. The model is made before it, so that a failure there would
  // still surface.
  VMSuppressedErrors suppress;
  const RValue result = kvc::CallDirect(kvl_Script___inkstand_generate_model, AsInstance(model.obj),
                                        game.Global(), element);
  // The flag is global and the provoked error has set it; left as it is, it would carry over into
  // whatever runs next.
  g_ErrorRaisedWhileSuppressed = false;
  EXPECT_EQ(Num(Member(model, "pages")), 0);
  EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
}

// Even with no characters there is one page holding one line. That line takes the minimum height
// of 10, not the font's 15, because nothing was laid in the font, and its centre is half of that,
// 5.
TEST_F(InkstandGeneratorSetUp, AnEmptyTextMakesOnePageWithOneLine) {
  MakeLetters();
  const RValue element = Element("");
  SetMember(element, "line_height_min", 10);
  const RValue model = Build(element);
  ASSERT_EQ(Num(Member(model, "pages")), 1);
  const RValue page = Page(model, 0);
  EXPECT_EQ(Num(Member(page, "lines")), 1);
  const RValue line = Line(page, 0);
  // start_char is 0 here, so -1 is how an inclusive range says it is empty.
  EXPECT_EQ(Num(Member(line, "last_char")), -1);
  EXPECT_EQ(Num(Member(line, "y")), 5);
  EXPECT_EQ(Num(Member(line, "width")), 0);
  EXPECT_EQ(Num(Member(line, "height")), 10);
  EXPECT_EQ(Num(Member(page, "last_char")), -1);
  EXPECT_EQ(Num(Member(page, "height")), 10);
  EXPECT_EQ(Num(Member(model, "height")), 10);
  EXPECT_EQ(Num(Member(model, "valign")), 0);
}

// ---- Glyph quads -------------------------------------------------------------------------

class InkstandGeneratorQuads : public InkstandGeneratorTest {};

// The space moves the pen to 5 and "a" has offsets (1, 2), so its left edge is 6. Vertically a
// quad is first written relative to the line's centre: 2 less half the line height of 15, rounded
// down to 7, gives -5. Size 10 by 20 then puts the right edge at 16 and the bottom at 15.
TEST_F(InkstandGeneratorQuads, TheGlyphAfterASpace) {
  MakeLetters();
  const RValue model = EmptyModel();
  const RValue element = Element(" a");
  SetMember(element, "starting_colour", 255);
  auto s = LayOut(model, element);
  EXPECT_EQ(Num(s->quad_left), 6);
  EXPECT_EQ(Num(s->quad_top), -5);
  EXPECT_EQ(Num(s->quad_right), 16);
  EXPECT_EQ(Num(s->quad_bottom), 15);
  EXPECT_EQ(Num(s->quad_centre_x), 11);
  EXPECT_EQ(Num(s->quad_centre_y), 5);
  EXPECT_EQ(Num(s->char_advance), 11);
  // This is the offset of "a"; the space before it has offset 0 and does not set the value.
  EXPECT_EQ(Num(s->first_item_x_offset), 1);
  // LayOut stops before the end of the text is handled, so the record still has its raw buffer and
  // the line's centre has not been added to y yet.
  const std::vector<Vertex> raw = RawVertices(Record(Page(model, 0), 0));
  ASSERT_EQ(raw.size(), 6u);
  EXPECT_EQ(raw[0].x, 6);
  EXPECT_EQ(raw[0].y, -5);
  EXPECT_EQ(raw[0].centreDx, 5);
  EXPECT_EQ(raw[0].centreDy, 10);
  EXPECT_EQ(raw[0].packed, 1001);  // the space is character 0
  // The starting colour 255 sets just the lowest byte, which is the red one; the fourth byte is
  // full alpha.
  const uint8_t red[4] = {0xFF, 0x00, 0x00, 0xFF};
  EXPECT_EQ(std::memcmp(raw[0].colour, red, 4), 0);
  // The vertex order: top-left, bottom-right, bottom-left, bottom-right, top-left,
  // top-right, with the uvs of those corners.
  const float corners[6][4] = {{6, -5, 'a', 0}, {16, 15, 'a' + 0.5f, 1},
                               {6, 15, 'a', 1}, {16, 15, 'a' + 0.5f, 1},
                               {6, -5, 'a', 0}, {16, -5, 'a' + 0.5f, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(raw[i].x, corners[i][0]) << i;
    EXPECT_EQ(raw[i].y, corners[i][1]) << i;
    EXPECT_EQ(raw[i].u, corners[i][2]) << i;
    EXPECT_EQ(raw[i].v, corners[i][3]) << i;
    // Each vertex stores the way from itself to the quad's centre (11, 5), so the top-left corner
    // has 5 and 10, and the opposite corner the same with minus signs.
    EXPECT_EQ(raw[i].centreDx, 11 - corners[i][0]) << i;
    EXPECT_EQ(raw[i].centreDy, 5 - corners[i][1]) << i;
    EXPECT_EQ(raw[i].scale, 1) << i;
    EXPECT_EQ(raw[i].effects, 0) << i;
  }

  // Finished: the line's centre, 7, is added to every y.
  const RValue built = Build(element);
  // The finished y is the raw -5 plus the centre 7, which gives the 2 below; x is unchanged for a
  // left-aligned line.
  const RValue line = Line(Page(built, 0), 0);
  EXPECT_EQ(Num(Member(line, "y")), 7);
  const std::vector<Vertex> finished = BuiltVertices(Record(Page(built, 0), 0));
  ASSERT_EQ(finished.size(), 6u);
  EXPECT_EQ(finished[0].x, 6);
  EXPECT_EQ(finished[0].y, 2);
  // The space counts as a character although it writes no vertices.
  EXPECT_EQ(Num(Member(built, "characters")), 2);
  EXPECT_EQ(Num(Member(built, "uses_standard_font")), 1);
  EXPECT_EQ(Num(Member(built, "uses_msdf_font")), 0);
}

TEST_F(InkstandGeneratorQuads, PackedIndexCountsCharactersAndTheLine) {
  MakeLetters();
  const RValue model = Build(Element("ab\nc"));
  const std::vector<Vertex> quads = Quads(model);
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(quads[0].packed, 1);
  EXPECT_EQ(quads[1].packed, 1001);
  EXPECT_EQ(quads[2].packed, 2002);
  EXPECT_EQ(quads[2].x, 1);  // the new line starts at x 0
}

TEST_F(InkstandGeneratorQuads, SlantAndScaleOfTheFormat) {
  MakeLetters();
  const RValue model = EmptyModel();
  const RValue element = Element("a");
  Call(model, "reset");
  inkstand::GeneratorState s;
  // Set-up and layout are called separately here, unlike in LayOut, because the slant has to be
  // set on the state after the set-up and before the first glyph is laid.
  ASSERT_TRUE(inkstand::SetUpGeneration(s, AsInstance(model.obj), game.Global(), element));
  s.text_slant = 1;
  inkstand::LayOutText(s);
  const std::vector<Vertex> raw = RawVertices(Record(Page(model, 0), 0));
  ASSERT_EQ(raw.size(), 6u);
  EXPECT_EQ(raw[0].x, 1 + 5);   // top-left moves right by a quarter of the height
  EXPECT_EQ(raw[2].x, 1);       // bottom-left stays
  EXPECT_EQ(raw[5].x, 11 + 5);  // top-right
  // The centre remains that of the upright quad, x 6, so the moved corner at 16 stores -10.
  EXPECT_EQ(raw[5].centreDx, 6 - 11 - 5);
}

// ---- Character loop ----------------------------------------------------------------------

class InkstandGeneratorCharacters : public InkstandGeneratorTest {};

// Line breaks, control characters and multi-byte sequences are traced by where the next glyph
// lands. "\r\n" is one break but "\n\r" is two, giving three lines. A tab and other control
// characters neither move the pen nor count, so "B" stays at 10, while a space moves it to 15 and
// makes the count 3. A lone 0x80 is taken as code 128.
TEST_F(InkstandGeneratorCharacters, BytesOfTheText) {
  std::vector<TestGlyph> glyphs;
  for (int c = 'A'; c <= 'C'; ++c) glyphs.push_back({c, 10, 20, 0, 0, 10});
  glyphs.push_back({'?', 10, 20, 0, 0, 10});
  glyphs.push_back({233, 10, 20, 0, 0, 10});
  glyphs.push_back({128, 10, 20, 0, 0, 10});
  glyphs.push_back({0x1F600, 10, 20, 0, 0, 10});
  MakeFont("map", glyphs);
  // Some literals below are split in two because a hex escape swallows every hex digit after it:
  // "\x1fB" would otherwise be a single escape.
  struct Case {
    const char* text;
    std::vector<int> codes;
    std::vector<float> xs;
    int lines;
    int characters;
  } cases[] = {
      {"A\r\nB", {'A', 'B'}, {0, 0}, 2, 2},
      {"A\rB", {'A', 'B'}, {0, 0}, 2, 2},
      {"A\n\rB", {'A', 'B'}, {0, 0}, 3, 2},
      {"A\tB", {'A', 'B'}, {0, 10}, 1, 2},
      {"A B", {'A', 'B'}, {0, 15}, 1, 3},
      {"A\x01\x1f"
       "B",
       {'A', 'B'},
       {0, 10},
       1,
       2},
      {"\xC3\xA9", {233}, {0}, 1, 1},
      {"\x80", {128}, {0}, 1, 1},
      {"\xF0\x9F\x98\x80"
       "A",
       {0x1F600, 'A'},
       {0, 10},
       1,
       2},
      {"[[A]",
       {'[', 'A', ']'},
       {0, 10, 20},
       1,
       3},  // "[[" is one "[", which has no glyph: the "?" record
  };
  for (const Case& c : cases) {
    const RValue model = Build(Element(c.text, "map"));
    // The code is read back from u, a float, which holds even 0x1F600 exactly.
    const std::vector<Vertex> quads = Quads(model);
    ASSERT_EQ(quads.size(), c.codes.size()) << c.text;
    for (size_t i = 0; i < quads.size(); ++i) {
      // Neither bracket has a glyph in this font, so both come back as "?", although the case
      // lists the characters themselves.
      EXPECT_EQ(int(quads[i].u), c.codes[i] == '[' || c.codes[i] == ']' ? '?' : c.codes[i])
          << c.text << " " << i;
      EXPECT_EQ(quads[i].x, c.xs[i]) << c.text << " " << i;
    }
    EXPECT_EQ(Num(Member(Page(model, 0), "lines")), c.lines) << c.text;
    EXPECT_EQ(Num(Member(model, "characters")), c.characters) << c.text;
  }
}

// What happens to a missing glyph depends on how the font stores its glyphs. The codes show which
// record was laid, and the events show which code the delay was looked up with.
TEST_F(InkstandGeneratorCharacters, MissingGlyphsAndTheirDelays) {
  // A dense font over 32 ... 126 without "B" and a map font without 233.
  MakeFont("dense", {{'A', 10, 20, 0, 0, 10}, {'?', 10, 20, 0, 0, 10}}, true);
  // Each font needs its own "?", because the replacement is taken from the font in use.
  MakeFont("map", {{'A', 10, 20, 0, 0, 10}, {'?', 10, 20, 0, 0, 10}});
  // Delay events are made only when this switch is on; the map then gives the delay by character
  // code.
  game.SetGlobal("__inkstand_character_delay", 1);
  const RValue delays = game.GetGlobal("__inkstand_character_delay_map");
  Builtin("ds_map_set", {delays, 63, 40});
  Builtin("ds_map_set", {delays, 233, 70});
  struct Case {
    const char* font;
    const char* text;
    std::vector<int> codes;
    int characters;
    std::vector<double> eventChars;
    std::vector<double> eventDelays;
  } cases[] = {
      // Outside the dense array: laid as "?", and the delay is 63's.
      {"dense", "\xC3\xA9", {'?'}, 1, {1}, {40}},
      // The map font lays "?"'s record but keeps 233 for the delay.
      {"map", "\xC3\xA9", {'?'}, 1, {1}, {70}},
      // An in-range hole lays nothing, counts nothing, and is not replaced.
      {"dense", "ABA", {'A', 'A'}, 2, {}, {}},
  };
  for (const Case& c : cases) {
    const RValue model = Build(Element(c.text, c.font));
    EXPECT_EQ(Codes(model), c.codes) << c.font << " " << c.text;
    EXPECT_EQ(Num(Member(model, "characters")), c.characters) << c.font << " " << c.text;
    const RValue chars = Member(model, "events_char_array");
    ASSERT_EQ(Length(chars), int(c.eventChars.size())) << c.font << " " << c.text;
    for (int i = 0; i < Length(chars); ++i) {
      // The event sits at the count after its character, so the delay of the first character,
      // index 0, is at 1.
      EXPECT_EQ(Num(At(chars, i)), c.eventChars[i]);
      EXPECT_EQ(Text(At(Member(model, "events_name_array"), i)), "delay");
      EXPECT_EQ(Num(At(At(Member(model, "events_data_array"), i), 0)), c.eventDelays[i]);
    }
  }
  // A hole in the dense array sets no advance of its own: the caret moves on by the
  // advance of the item before it.
  const std::vector<Vertex> quads = Quads(Build(Element("ABA", "dense")));
  ASSERT_EQ(quads.size(), 2u);
  // "A" moves the pen to 10 and the hole repeats that advance of 10; had the hole been skipped
  // outright, the second "A" would be at 10.
  EXPECT_EQ(quads[1].x, 20);
}

// An event's position is the number of characters counted so far. A newline is not counted, so its
// event shares position 2 with that of the space.
TEST_F(InkstandGeneratorCharacters, DelaysOnSpacesAndNewlines) {
  MakeLetters();
  game.SetGlobal("__inkstand_character_delay", 1);
  const RValue delays = game.GetGlobal("__inkstand_character_delay_map");
  Builtin("ds_map_set", {delays, 'a', 0});
  Builtin("ds_map_set", {delays, 32, 300});
  Builtin("ds_map_set", {delays, 10, 300});
  // "a" (0, no event), " " (1: event after it, at 2), "\n" (event at the unchanged 2).
  const RValue model = Build(Element("a \nb"));
  const RValue chars = Member(model, "events_char_array");
  // "b" has no entry in the map and adds no event either, so just the two remain.
  ASSERT_EQ(Length(chars), 2);
  EXPECT_EQ(Num(At(chars, 0)), 2);
  EXPECT_EQ(Num(At(chars, 1)), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Text(At(Member(model, "events_name_array"), i)), "delay");
    const RValue data = At(Member(model, "events_data_array"), i);
    ASSERT_EQ(Length(data), 1);
    EXPECT_EQ(Num(At(data, 0)), 300);
  }
}

// A sequence cut off by the end of the text has to be decoded from the bytes that are there. The
// lead byte 0xC3 expects one more, and the longer text before it left a "c" at that place in the
// buffer.
TEST_F(InkstandGeneratorCharacters, ATextEndingInsideASequenceReadsNothingBehindIt) {
  MakeLetters();
  // A longer text first leaves its bytes in the shared work buffer.
  Build(Element("abcdefgh"));
  const RValue model = Build(Element("a\xC3"));
  EXPECT_EQ(Codes(model), (std::vector<int>{'a', '?'}));
  // The cut sequence still counts as one character.
  EXPECT_EQ(Num(Member(model, "characters")), 2);
  // The lead byte and its one continuation byte make a single character, so one "?" is laid and
  // not two.
  const RValue threeBytes = Build(Element("b\xE2\x82"));
  EXPECT_EQ(Codes(threeBytes), (std::vector<int>{'b', '?'}));
  // A font with neither the character nor "?" lays nothing for it.
  MakeFont("bare", {{'a', 10, 20, 1, 2, 11}});
  EXPECT_EQ(Codes(Build(Element("a\xF0\x9F", "bare"))), (std::vector<int>{'a'}));
}

// ---- Word wrapping -----------------------------------------------------------------------

class InkstandGeneratorWrap : public InkstandGeneratorTest {
 protected:
  // The base set-up comes first because it starts the library that the font is added to. The
  // glyphs have no offsets and advance by their own width, so line widths are plain sums: 5 for
  // "x", "z" and the space, 6 for "y".
  void SetUp() override {
    InkstandGeneratorTest::SetUp();
    MakeFont("w", {{'x', 5, 20, 0, 0, 5}, {'y', 6, 20, 0, 0, 6}, {'z', 5, 20, 0, 0, 5}});
  }
};

// Nineteen "x" take 95 of the 100. Another 5 just fits, 6 does not. Trailing spaces may run past
// the limit unwrapped, but a visible character after them is measured from where they end: 95 + 15
// + 5 is past 100.
TEST_F(InkstandGeneratorWrap, TheWrapWidthIsPassedOnlyByMoreThanTheTolerance) {
  struct Case {
    const char* text;
    int lines;
    bool wrapped;
  } cases[] = {
      {"xxxxxxxxxxxxxxxxxxxz", 1, false},       // 95 + 5 is not past 100
      {"xxxxxxxxxxxxxxxxxxxy", 2, true},        // 95 + 6 is
      {"xxxxxxxxxxxxxxxxxxx      ", 1, false},  // spaces never wrap
      {"xxxxxxxxxxxxxxxxxxx   x", 2, true},     // the next visible character does
  };
  for (const Case& c : cases) {
    const RValue element = Element(c.text, "w");
    SetMember(element, "wrap_max_width", 100);
    const RValue model = Build(element);
    EXPECT_EQ(Num(Member(Page(model, 0), "lines")), c.lines) << c.text;
    EXPECT_EQ(Num(Member(model, "wrapped")), c.wrapped ? 1 : 0) << c.text;
  }
  // Without a wrap width nothing wraps.
  const RValue element = Element("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "w");
  // Element sets the wrap width to -1, so a line far wider than 100 stays whole.
  EXPECT_EQ(Num(Member(Page(Build(element), 0), "lines")), 1);
}

TEST_F(InkstandGeneratorWrap, AWordMovesToTheNextLine) {
  MakeLetters();
  const RValue element = Element("abc abc");
  SetMember(element, "wrap_max_width", 50);
  const RValue model = Build(element);
  const RValue page = Page(model, 0);
  ASSERT_EQ(Num(Member(page, "lines")), 2);
  const std::vector<Vertex> quads = Quads(model);
  ASSERT_EQ(quads.size(), 6u);
  // The first word stays; the second starts at the first glyph's offset on line 2.
  const float xs[6] = {1, 12, 23, 1, 12, 23};
  const float packed[6] = {1, 1001, 2001, 4002, 5002, 6002};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(quads[i].x, xs[i]) << i;
    EXPECT_EQ(quads[i].packed, packed[i]) << i;
  }
  const RValue first = Line(page, 0);
  const RValue second = Line(page, 1);
  // The space that the wrap happens after still belongs to the first line.
  EXPECT_EQ(Num(Member(first, "last_char")), 3);  // the space
  EXPECT_EQ(Num(Member(second, "start_char")), 4);
  // The width is three advances of 11; the 5 of the space is left out, unlike at the end of the
  // text, where trailing spaces count.
  EXPECT_EQ(Num(Member(first, "width")), 33);
  EXPECT_EQ(Num(Member(second, "width")), 33);
  EXPECT_EQ(quads[3].y, quads[0].y + 15);  // line 2's centre is 15 lower
}

// With no space to break at, the glyph that passes the limit moves by itself, and its corner goes
// to x 0 instead of its offset 1. The pen behind it is then at 10, so the fourth glyph is at 11.
TEST_F(InkstandGeneratorWrap, AWordLongerThanTheLineBreaksBetweenCharacters) {
  MakeLetters();
  const RValue element = Element("aaaaa");
  SetMember(element, "wrap_max_width", 25);
  const RValue model = Build(element);
  const RValue page = Page(model, 0);
  ASSERT_EQ(Num(Member(page, "lines")), 3);
  const std::vector<Vertex> quads = Quads(model);
  ASSERT_EQ(quads.size(), 5u);
  // a@1, a@12, then the third moves alone to x 0; the fourth follows it; the fifth moves.
  const float xs[5] = {1, 12, 0, 11, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(quads[i].x, xs[i]) << i;
  EXPECT_EQ(Num(Member(Line(page, 0), "width")), 23);  // up to the moved glyph's corner
  EXPECT_EQ(Num(Member(Line(page, 1), "width")), 22);
}

// Normally y is written relative to the line's centre, which is added at the end, so a wrap
// changes only x: -5 plus the centres 7 and 22 gives 2 and 17. With fixed heights of 20 the centre
// is already in y, 10 + 2 - 7 = 5, and a carried glyph has to be moved down by 20 to 25.
TEST_F(InkstandGeneratorWrap, PerCharacterWrappingAndFixedHeights) {
  MakeLetters();
  struct Case {
    bool perChar, fixed;
    std::vector<float> xs;
    std::vector<float> ys;
  } cases[] = {
      // Per character only "d" moves, to x 0; with fixed heights the carried word also
      // moves down by the line height.
      {true, false, {1, 12, 23, 0}, {2, 2, 2, 17}},
      {false, true, {1, 12, 23, 1}, {5, 5, 5, 25}},
  };
  for (const Case& c : cases) {
    const RValue element = Element(c.perChar ? "abcd" : "abc d");
    SetMember(element, "wrap_max_width", 40);
    SetMember(element, "wrap_per_char", c.perChar ? 1 : 0);
    if (c.fixed) {
      SetMember(element, "line_height_min", 20);
      SetMember(element, "line_height_max", 20);
    }
    const std::vector<Vertex> quads = Quads(Build(element));
    ASSERT_EQ(quads.size(), c.xs.size());
    for (size_t i = 0; i < quads.size(); ++i) {
      EXPECT_EQ(quads[i].x, c.xs[i]) << c.perChar << " " << i;
      EXPECT_EQ(quads[i].y, c.ys[i]) << c.perChar << " " << i;
    }
  }
}

// Each record keeps the byte position where each line begins in its buffer, so a break has to add
// an entry to every record of the page, including one whose glyphs did not cause it.
TEST_F(InkstandGeneratorWrap, LineStartsOfEveryRecord) {
  MakeLetters();
  // A forced break appends the buffer's end once and moves nothing.
  {
    const RValue model = EmptyModel();
    auto s = LayOut(model, Element("abc\n"));
    const RValue record = Record(Page(model, 0), 0);
    const RValue starts = Member(record, "line_start_array");
    ASSERT_EQ(Length(starts), 2);
    EXPECT_EQ(Num(At(starts, 0)), 0);
    EXPECT_EQ(Num(At(starts, 1)), 3 * 264);
    // Three advances of 11 put the pen at 33, and the offset brings it back to 0 for the new line.
    EXPECT_EQ(Num(s->wrap_x_offset), -33);
    EXPECT_EQ(RawVertices(record)[0].packed, 1);
  }
  // Two textures on a wrapping page keep their line starts the same length.
  MakeFont("two", {{'a', 10, 20, 0, 0, 10, 1}, {'b', 10, 20, 0, 0, 10, 2}});
  const RValue model = EmptyModel();
  const RValue element = Element("ab ab ab ba ab", "two");
  // A word is 20 wide and a second one after the space would reach 45, so each of the five words
  // gets a line of its own.
  SetMember(element, "wrap_max_width", 30);
  auto s = LayOut(model, element);
  const RValue page = Page(model, 0);
  ASSERT_EQ(Length(Member(page, "vertex_buffer_array")), 2);
  const int lines = int(Num(Member(page, "lines")));
  EXPECT_EQ(lines, 5);
  for (int r = 0; r < 2; ++r)
    EXPECT_EQ(Length(Member(Record(page, r), "line_start_array")), lines) << r;
}

// ---- Lines and pages ---------------------------------------------------------------------

class InkstandGeneratorPages : public InkstandGeneratorTest {};

// Two lines of 15 fill the page limit of 30 exactly and stay; the third would reach 45. By the
// time this is noticed "f" has been written to the first page's buffer, so it has to be taken out
// there and put on the new page.
TEST_F(InkstandGeneratorPages, ALineThatPassesThePageMovesWithItsVertices) {
  MakeLetters();
  const RValue element = Element("abc\nde\nfg");
  SetMember(element, "wrap_max_height", 30);
  const RValue model = Build(element);
  ASSERT_EQ(Num(Member(model, "pages")), 2);
  const RValue first = Page(model, 0);
  const RValue second = Page(model, 1);
  EXPECT_EQ(Num(Member(first, "lines")), 2);
  // The moved line leaves an undefined entry behind, so the array is longer than the line count;
  // code that walks it must go by the count or check each entry.
  EXPECT_EQ(Length(Member(first, "lines_array")), 3);
  EXPECT_EQ(Member(first, "lines_array").Kind(), KIND_ARRAY);
  EXPECT_EQ(At(Member(first, "lines_array"), 2).Kind(), KIND_UNDEFINED);
  EXPECT_EQ(Num(Member(first, "last_char")), 4);
  EXPECT_EQ(Num(Member(first, "height")), 30);
  EXPECT_EQ(Num(Member(second, "start_char")), 5);
  EXPECT_EQ(Num(Member(second, "lines")), 1);
  EXPECT_EQ(Num(Member(model, "height")), 30);
  // "f" was written as character 5 on line 3: 5003, now 5000, on the first line's y; "g"
  // follows in a record of its own.
  const std::vector<Vertex> moved = BuiltVertices(Record(second, 0));
  ASSERT_EQ(moved.size(), 6u);
  EXPECT_EQ(moved[0].packed, 5000);
  ASSERT_EQ(Length(Member(second, "vertex_buffer_array")), 2);
  EXPECT_EQ(BuiltVertices(Record(second, 1))[0].packed, 6001);
  // Both are the first line of their page and have the same centre.
  EXPECT_EQ(moved[0].y, BuiltVertices(Record(first, 0))[0].y);
  EXPECT_EQ(moved[0].x, 1);
  // The old buffer ends where the line began.
  EXPECT_EQ(BuiltVertices(Record(first, 0)).size(), 30u);
}

// With fixed heights the centre is already part of each y, so a line that changes page must also
// have the difference of the centres taken off: from 50 for the third line to 10 for a first line.
TEST_F(InkstandGeneratorPages, FixedHeightsRaiseAMovedLine) {
  MakeLetters();
  // Line 3 is opened by a wrap that carries "ab"; it passes the limit of 50 and moves.
  const RValue element = Element("ab\nab ab");
  SetMember(element, "line_height_min", 20);
  SetMember(element, "line_height_max", 20);
  SetMember(element, "wrap_max_width", 40);
  SetMember(element, "wrap_max_height", 50);
  const RValue model = Build(element);
  ASSERT_EQ(Num(Member(model, "pages")), 2);
  const std::vector<Vertex> first = BuiltVertices(Record(Page(model, 0), 0));
  const std::vector<Vertex> moved = BuiltVertices(Record(Page(model, 1), 0));
  // Two glyphs move, the "a" carried back by the wrap and the "b" that caused it.
  ASSERT_EQ(moved.size(), 12u);
  // The newline is not counted and the space is, so the third "a" is character 5.
  EXPECT_EQ(moved[0].packed, 5000);
  EXPECT_EQ(moved[0].y, first[0].y);  // 50 - 40: the new page's first centre
  EXPECT_EQ(first[0].y, 10 + 2 - 7);
}

// A second "ab" on a line would end at 45, past 40, so each takes a line of 15. The third line
// would reach 45 against the page limit of 30 and moves, while the single "a" after it ends at 35
// and still fits there.
TEST_F(InkstandGeneratorPages, AMovingLineWithTwoTexturesGetsTwoRecords) {
  MakeFont("two", {{'a', 10, 20, 0, 0, 10, 1}, {'b', 10, 20, 0, 0, 10, 2}});
  // The third word wraps and its line passes the page: "a" and "b" move in two records,
  // and the "a" after them gets a record of its own.
  const RValue element = Element("ab ab ab a", "two");
  SetMember(element, "wrap_max_width", 40);
  SetMember(element, "wrap_max_height", 30);
  const RValue model = Build(element);
  ASSERT_EQ(Num(Member(model, "pages")), 2);
  const RValue second = Page(model, 1);
  const RValue records = Member(second, "vertex_buffer_array");
  ASSERT_EQ(Length(records), 3);
  const double textures[3] = {1, 2, 1};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(Num(Member(At(records, r), "texture")), textures[r]) << r;
    EXPECT_EQ(BuiltVertices(At(records, r)).size(), 6u) << r;
  }
  // The moved glyphs keep their places within the line although they now sit in different records.
  EXPECT_EQ(BuiltVertices(At(records, 0))[0].x, 0);
  EXPECT_EQ(BuiltVertices(At(records, 1))[0].x, 10);
  EXPECT_EQ(Num(Member(second, "start_char")), 6);
}

// A line that is first on its page stays there even when it is too tall, because another page
// would have no more room for it. The page height is then 40, above the limit.
TEST_F(InkstandGeneratorPages, ALineTallerThanThePageStandsAloneOnIt) {
  // The font's lines are 40 high under a page limit of 30.
  MakeFont("tall", {{'a', 10, 20, 0, 0, 10}}, false, 40);
  const RValue element = Element("aaa\naa\na", "tall");
  SetMember(element, "wrap_max_height", 30);
  const RValue model = Build(element);
  ASSERT_EQ(Num(Member(model, "pages")), 3);
  for (int p = 0; p < 3; ++p) {
    const RValue page = Page(model, p);
    EXPECT_EQ(Num(Member(page, "lines")), 1) << p;
    EXPECT_EQ(Num(Member(page, "height")), 40) << p;
  }
  // Newlines are not counted, so the pages start at characters 0, 3 and 5.
  EXPECT_EQ(Num(Member(Page(model, 1), "start_char")), 3);
  EXPECT_EQ(Num(Member(Page(model, 2), "start_char")), 5);
  EXPECT_EQ(Codes(model).size(), 6u);
}

TEST_F(InkstandGeneratorPages, WithoutPagesTheLayoutStopsAndTheLastLineIsClamped) {
  // Lines of 30 clamped to 20: the sixth line starts at 100 and passes 110.
  MakeLetters();
  MakeFont("tall", {{'a', 10, 20, 0, 0, 10}}, false, 30);
  const RValue element = Element("a\na\na\na\na\na\na", "tall");
  SetMember(element, "line_height_max", 20);
  SetMember(element, "wrap_max_height", 110);
  SetMember(element, "wrap_no_pages", 1);
  // EmptyModel lays out an empty element in the font "test", which is why the letters are made
  // here too.
  const RValue model = EmptyModel();
  Call(model, "reset");
  // The script is called directly because the test needs its return value, which is 0 when the
  // text did not fit.
  const RValue result = kvc::CallDirect(kvl_Script___inkstand_generate_model, AsInstance(model.obj),
                                        game.Global(), element);
  EXPECT_EQ(Num(result), 0);
  ASSERT_EQ(Num(Member(model, "pages")), 1);
  const RValue page = Page(model, 0);
  const RValue last = Line(page, 5);
  EXPECT_EQ(Num(Member(last, "height")), 20);
  // Six lines clamped to 20 each; the last is clamped as well, although the layout stopped on it.
  EXPECT_EQ(Num(Member(page, "height")), 120);
  EXPECT_EQ(Num(Member(model, "height")), 130);
  // The vertices of what was laid out are built all the same.
  EXPECT_EQ(Codes(model).size(), 6u);
  EXPECT_EQ(Num(Member(page, "lines")), 6);
}

// At the end of the text the two spaces count towards the width, 33 + 10 = 43. A text ending in a
// newline has a last line with no characters, shown by last_char 1 below start_char 2.
TEST_F(InkstandGeneratorPages, TheLastLineCountsTrailingSpaces) {
  MakeLetters();
  const RValue model = Build(Element("abc  "));
  const RValue line = Line(Page(model, 0), 0);
  EXPECT_EQ(Num(Member(line, "width")), 43);
  EXPECT_EQ(Num(Member(line, "last_char")), 4);
  const RValue ending = Build(Element("ab\n"));
  const RValue page = Page(ending, 0);
  EXPECT_EQ(Num(Member(Line(page, 1), "start_char")), 2);
  EXPECT_EQ(Num(Member(Line(page, 1), "last_char")), 1);
}

// ---- Alignment and page finishing ----------------------------------------------------

class InkstandGeneratorAlign : public InkstandGeneratorTest {};

// Lines with halign 0, 1 and 2 span to the right of x 0, around it and to its left. The pinned
// ones, 3 to 5, only require the bounds to be as wide as they are, and widen them the way the
// other lines lie: 30 beside a right-aligned 20 gives -30 to 0, and 101 beside a centred 80 gives
// -50 to 50. Alone they extend to the right. An unknown halign such as 7 adds nothing.
TEST_F(InkstandGeneratorAlign, BoundsOfLinesAndPinnedLines) {
  MakeLetters();
  struct Case {
    std::vector<std::pair<double, double>> lines;  // halign, width
    double min, max;
  } cases[] = {
      {{}, 0, 0},
      {{{0, 30}, {0, 50}}, 0, 50},
      {{{2, 30}, {2, 50}}, -50, 0},
      {{{1, 7}}, -3, 3},
      {{{3, 100}}, 0, 100},
      {{{1, 80}, {5, 101}}, -50, 50},
      {{{2, 20}, {4, 30}}, -30, 0},
      {{{7, 500}}, 0, 0},
  };
  // The undefined entry pushed below stands for what a line moved to another page leaves in
  // lines_array.
  for (const Case& c : cases) {
    const RValue model = EmptyModel();
    Call(model, "reset");
    const RValue page = Call(model, "__new_page");
    for (const auto& [halign, width] : c.lines) {
      const RValue line = Call(page, "__new_line");
      SetMember(line, "halign", halign);
      SetMember(line, "width", width);
    }
    // Entries that are not records are skipped.
    Builtin("array_push", {Member(page, "lines_array"), RValue()});
    // No text is laid out here; the state is filled by hand with the model whose pages and lines
    // were made above.
    inkstand::GeneratorState s;
    s.self = AsInstance(model.obj);
    s.other = game.Global();
    s.model = model;
    inkstand::AlignAndBound(s);
    EXPECT_EQ(Num(Member(page, "min_x")), c.min) << c.lines.size();
    EXPECT_EQ(Num(Member(page, "max_x")), c.max) << c.lines.size();
    EXPECT_EQ(Num(Member(page, "width")), c.max - c.min);
    EXPECT_EQ(Num(Member(model, "min_x")), c.min);
    EXPECT_EQ(Num(Member(model, "width")), c.max - c.min);
  }
}

TEST_F(InkstandGeneratorAlign, LinesMoveByTheirOffsetAndCentre) {
  MakeFont("w", {{'w', 50, 48, 0, 0, 50}}, false, 48);
  struct Case {
    double halign;
    bool fixed;
    double wrap;
    float x, y;
  } cases[] = {
      {2, false, -1, -50, 0},  // right: x - 50, y + the centre 24
      {2, true, -1, -50, 0},   // fixed heights were written at their centre
      {0, false, -1, 0, 0},    {1, false, -1, -25, 0},
      {5, false, 200, 150, 0},  // pinned right in a wrap width of 200
      {4, false, 200, 75, 0},  {3, false, 200, 0, 0},
  };
  for (const Case& c : cases) {
    const RValue element = Element("w", "w");
    SetMember(element, "starting_halign", c.halign);
    SetMember(element, "wrap_max_width", c.wrap);
    if (c.fixed) {
      SetMember(element, "line_height_min", 48);
      SetMember(element, "line_height_max", 48);
    }
    const RValue model = Build(element);
    EXPECT_EQ(Num(Member(Line(Page(model, 0), 0), "y")), 24);
    const std::vector<Vertex> v = BuiltVertices(Record(Page(model, 0), 0));
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].x, c.x) << c.halign << " " << c.fixed;
    EXPECT_EQ(v[0].y, c.y) << c.halign << " " << c.fixed;
    // Vertex 1 is the bottom-right corner, so this checks that the whole height of 48 is kept.
    EXPECT_EQ(v[1].y, 48) << c.halign << " " << c.fixed;
  }
}

// The raw buffers, the line starts and the lookup from texture to buffer serve only while the text
// is laid out. Finishing turns each record's bytes into a vertex buffer and clears the rest.
TEST_F(InkstandGeneratorAlign, BuffersAreBuiltPageByPageThenCleanedUp) {
  MakeFont("two", {{'a', 10, 20, 0, 0, 10, 1}, {'b', 10, 20, 0, 0, 10, 2}});
  const RValue element = Element("ab\nab\nab", "two");
  SetMember(element, "wrap_max_height", 30);
  const RValue model = Build(element);
  ASSERT_EQ(Num(Member(model, "pages")), 2);
  for (int p = 0; p < 2; ++p) {
    const RValue page = Page(model, p);
    EXPECT_EQ(Member(page, "texture_to_buffer_dict").Kind(), KIND_UNDEFINED);
    const RValue records = Member(page, "vertex_buffer_array");
    for (int r = 0; r < Length(records); ++r) {
      EXPECT_EQ(Member(At(records, r), "buffer").Kind(), KIND_UNDEFINED);
      EXPECT_EQ(Member(At(records, r), "line_start_array").Kind(), KIND_UNDEFINED);
      EXPECT_EQ(Member(At(records, r), "vertex_buffer").Kind(), KIND_NUMBER);
    }
  }
  // Vertices are grouped by page and then by texture, not in reading order: page 1 has both "a"
  // before both "b", and page 2 has the third line.
  EXPECT_EQ(Codes(model), (std::vector<int>{'a', 'a', 'b', 'b', 'a', 'b'}));
}

}  // namespace
