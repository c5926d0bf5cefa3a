// Command tags: opening, splitting, the escape, the dispatch order, dropped tags and the
// after-command step; the formatting commands; the colour forms.
#include "inkstand_markup_test_util.h"

namespace {

using markup_test::MarkupTest;
using markup_test::Quad;

// The default template's starting colour, (122, 85, 77), as a vertex colour word.
constexpr uint32_t kStartColour = 0xFF4D557Au;
// A colour word holds alpha in its top byte, then blue, green and red in the lowest, so full red
// is 0xFF0000FF. In the starting colour the lowest byte 0x7A is the red value 122.
constexpr uint32_t kRed = 0xFF0000FFu;

class InkstandMarkupTags : public MarkupTest {};

TEST_F(InkstandMarkupTags, TagsAreSplitDispatchedOrDroppedAsTheTableSays) {
  const struct {
    const char* text;
    int characters;  // laid-out characters (one quad each here)
    int lines;
    uint32_t lastColour;  // of the last quad
    std::vector<std::string> trace;
  } cases[] = {
      {"[c_red]a[]b", 2, 1, kStartColour, {}},
      {"[c_red]a[,]b", 2, 1, kStartColour, {}},
      {"[c_red]a[/]b", 2, 1, kStartColour, {}},
      {"[c_red,]a", 1, 1, kRed, {}},
      {"[a,,b]x", 1, 1, kStartColour, {}},
      {"[ c_red]x", 1, 1, kStartColour, {}},
      {"[C_RED]x", 1, 1, kStartColour, {}},
      {"[[c_red]", 7, 1, kStartColour, {}},
      {"[a[b]x", 1, 1, kStartColour, {}},
      {"a]b,c", 5, 1, kStartColour, {}},
      {"a[c_red\n]b", 2, 1, kStartColour, {}},
      {"[#FF0000]a", 1, 1, kRed, {}},
      {"[$FF0000]a", 1, 1, kRed, {}},
      {"[#FF00000]a", 1, 1, kStartColour, {}},
      {"[d#255]a", 1, 1, kRed, {}},
      {"[c_red][d#25x]a",
       1,
       1,
       kRed,
       {"Inkstand: WARNING! Could not decode [d#25x], ensure it is a positive integer"}},
      // An unclosed tag swallows the rest of the text.
      {"ab[c_red", 2, 1, kStartColour, {}},
      {"[/b]x", 1, 1, kStartColour, {"Inkstand: Regular style not set for font \"blocks\""}},
      {"[/i]x", 1, 1, kStartColour, {"Inkstand: Regular style not set for font \"blocks\""}},
      {"[/bi]x", 1, 1, kStartColour, {"Inkstand: Regular style not set for font \"blocks\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const RValue model = Lay(c.text);
    EXPECT_EQ(Num(model, "characters"), c.characters);
    const std::vector<Quad> quads = Quads(model);
    // This has to stop the test on a mismatch, because one quad per character is what lets the
    // last quad below stand for the last character.
    ASSERT_EQ(int(quads.size()), c.characters);
    EXPECT_EQ(Num(Page(model), "lines"), c.lines);
    if (!quads.empty()) {
      // Quads sorts by character, so back() is the last character laid out and shows which colour
      // was in force at the end of the text.
      EXPECT_EQ(quads.back().v[0].colour, c.lastColour);
    }
    // TakeLines also clears the log, so a row sees just the lines its own layout wrote. A dropped
    // tag such as [C_RED] writes none.
    EXPECT_EQ(TakeLines(), c.trace);
  }
}

TEST_F(InkstandMarkupTags, TheEscapeLaysTheBracketAndTheRestAsText) {
  // The text has eight characters. The two opening brackets lay out as one, and "c_red]" follows
  // as plain text, which leaves seven.
  const RValue model = Lay("[[c_red]");
  const std::vector<Quad> quads = Quads(model);
  ASSERT_EQ(quads.size(), 7u);
  // Seven glyphs side by side from x 1, every one in the starting colour.
  for (size_t i = 0; i < quads.size(); ++i) {
    // The blocks font draws a glyph at offset 1 and advances by 8, so the left edges are 1, 9, 17
    // and so on up to 49.
    EXPECT_FLOAT_EQ(quads[i].Left(), 1 + 8 * i);
    EXPECT_EQ(quads[i].v[0].colour, kStartColour);
  }
}

TEST_F(InkstandMarkupTags, WithTagsIgnoredEveryBracketIsACharacter) {
  const RValue model =
      Lay("[c_red]a[/c]", [](const RValue& e) { SetMember(e, "__ignore_command_tags", 1); });
  // Brackets and names count too: 7 for "[c_red]", 1 for "a" and 4 for "[/c]" make 12.
  EXPECT_EQ(Num(model, "characters"), 12);
  EXPECT_EQ(Quads(model).back().v[0].colour, kStartColour);
}

TEST_F(InkstandMarkupTags, AnAlignmentMidLineBreaksItAndAtTheStartAlignsTheLine) {
  const struct {
    const char* text;
    std::vector<double> haligns;  // of every line
    int characters;
  } cases[] = {
      {"ab[fa_center]cd", {0, 1}, 4},
      {"[fa_center]ab", {1}, 2},
      {"[fa_center][fa_center]ab", {1}, 2},
      {"ab[fa_center]cd[fa_center]ef", {0, 1}, 6},
      {"ab[fa_right]cd[fa_left]ef", {0, 2, 0}, 6},
      {"[pin_right]ab\ncd", {5, 5}, 4},
      {"ab[fa_left]cd", {0}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const RValue model = Lay(c.text);
    // The rows show that a break needs a change of alignment: a second [fa_center] adds no line,
    // while [fa_right] and then [fa_left] make three. The count must hold before the loop indexes
    // the lines.
    ASSERT_EQ(Num(Page(model), "lines"), double(c.haligns.size()));
    for (size_t i = 0; i < c.haligns.size(); ++i)
      EXPECT_EQ(Num(Line(model, int(i)), "halign"), c.haligns[i]) << i;
    EXPECT_EQ(Num(model, "characters"), c.characters);
  }
}

TEST_F(InkstandMarkupTags, ASecondDifferentVerticalAlignmentIsAnError) {
  RValue model = Lay("[fa_top]a[fa_top]b");
  EXPECT_EQ(Num(model, "valign"), 0);
  // Repeating the same vertical alignment is accepted without a warning. The check also leaves the
  // log empty for the failing layout below.
  EXPECT_EQ(TakeLines(), std::vector<std::string>{});
  // The error is fatal: the generation ends there.
  EXPECT_EQ(LayError("[fa_top]a[fa_top]b[fa_bottom]c"),
            "Inkstand:\nIn-line vertical alignment cannot be set more than once\n ");
  // The thrown message and the debug line carry the same sentence in different framing. LayError
  // catches the exception but leaves the log alone, so the line is still there to take.
  EXPECT_EQ(TakeLines(), std::vector<std::string>{
                             "Inkstand: In-line vertical alignment cannot be set more than once"});
}

TEST_F(InkstandMarkupTags, RegistryNamesAreTriedInOrderAfterTheBuiltIns) {
  // "blocks2" is both a font and a sprite: the font wins. "wave" made an event too: the
  // event wins over the effect. A built-in name ("b") registered as a font stays a style.
  AddBlocksFont("blocks2", 9);
  // Sprite look-ups answer from this table, so "blocks2" is now known both to the font registry
  // and as a sprite.
  markup_test::g_sprites = {{"blocks2", 8, 8, 1}, {"spr", 8, 8, 1}};
  Builtin("ds_map_set", {game.GetGlobal("__inkstand_typewriter_events"), "wave", RValue()});
  RValue model = Lay("[blocks2]a[wave]b");
  std::vector<Quad> quads = Quads(model);
  ASSERT_EQ(quads.size(), 2u);
  // Texture 9 belongs to the font. The sprite at index 0 would have answered 1000 for its first
  // frame.
  EXPECT_EQ(quads[0].texture, 9);
  // No effect bit is set on "b", so [wave] didn't start the effect; it shows up as an event at
  // position 1, after "a".
  EXPECT_EQ(quads[1].v[0].effects, 0);
  EXPECT_EQ(Events(model), std::vector<std::string>{"1 wave"});

  AddBlocksFont("b", 11);
  model = Lay("[b]a");
  EXPECT_EQ(Quads(model)[0].texture, markup_test::kBlocksTexture);
  // The warning shows that [b] ran as the bold command, and the texture above shows that the font
  // stayed "blocks" rather than changing to 11. The log covers both layouts, so the first one
  // wrote nothing.
  EXPECT_EQ(TakeLines(),
            std::vector<std::string>{"Inkstand: Bold style not set for font \"blocks\""});
}

// ---- Formatting ---------------------------------------------------------------------------

class InkstandMarkupFormat : public MarkupTest {};

// A glyph is 6 wide at scale 1. [scale] sets the factor and [scaleStack] multiplies it: 2 × 1.5 =
// 3 gives 18, and 2 × 0.5 = 1 gives 6 again.
TEST_F(InkstandMarkupFormat, ScaleSetsMultipliesAndResets) {
  const struct {
    const char* text;
    std::vector<double> widths;  // of each glyph's quad
  } cases[] = {
      {"[scale,2][scaleStack,0.5]a", {6}},
      {"[scaleStack,2]a[/s]b", {12, 6}},
      {"[scale,2][scaleStack,1.5]a[/scale]b", {18, 6}},
      {"[scale,3]a[]b", {18, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Quad> quads = Quads(Lay(c.text));
    ASSERT_EQ(quads.size(), c.widths.size());
    for (size_t i = 0; i < quads.size(); ++i)
      EXPECT_FLOAT_EQ(quads[i].Right() - quads[i].Left(), c.widths[i]);
  }
  EXPECT_EQ(TakeLines(), std::vector<std::string>{});
}

TEST_F(InkstandMarkupFormat, AScaleWithoutItsParameterIsAFatalError) {
  EXPECT_EQ(LayError("[scale,2]a[scale]b"), "Inkstand:\nNot enough parameters for [scale] tag!\n ");
  EXPECT_EQ(LayError("a[scaleStack]b"),
            "Inkstand:\nNot enough parameters for [scaleStack] tag!\n ");
  // Both failed layouts are read back in one go, since LayError doesn't clear the log between
  // them.
  EXPECT_EQ(TakeLines(),
            (std::vector<std::string>{"Inkstand: Not enough parameters for [scale] tag!",
                                      "Inkstand: Not enough parameters for [scaleStack] tag!"}));
  // A parameter that is no number is the runtime's conversion error.
  EXPECT_EQ(LayError("[scale,big]a"), "unable to convert string \"big\" to number");
  // A number followed by other characters converts.
  const std::vector<Quad> quads = Quads(Lay("[scale,2px]a"));
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].Right() - quads[0].Left(), 12);
}

TEST_F(InkstandMarkupFormat, SlantIgnoresItsParameterAndSlashSlantEndsIt) {
  const std::vector<Quad> quads = Quads(Lay("[slant,0]a[/slant]b"));
  ASSERT_EQ(quads.size(), 2u);
  // The top corners move right by a quarter of the glyph's height.
  EXPECT_FLOAT_EQ(quads[0].v[0].x - quads[0].v[2].x, 2.5f);
  // Corners 0 and 2 are the top and bottom of the glyph's left edge, so an upright glyph has no
  // difference in x between them.
  EXPECT_FLOAT_EQ(quads[1].v[0].x - quads[1].v[2].x, 0);
}

TEST_F(InkstandMarkupFormat, ANonBreakingSpaceJoinsTwoWords) {
  // "xx a" fits 36 wide; "b" does not. With [nbsp] "a" and "b" wrap together.
  const auto wrapAt36 = [](const RValue& e) { SetMember(e, "wrap_max_width", 36); };
  // "xx " advances 8 + 8 + 4 = 20 and "a" brings it to 28, inside 36. The joined space and "b" add
  // 12, which makes 40, so the whole of "a[nbsp]b" moves down.
  RValue model = Lay("xx a[nbsp]b", wrapAt36);
  EXPECT_EQ(Num(model, "characters"), 6);  // x, x, space, a, nbsp, b
  std::vector<Quad> quads = Quads(model);
  // Six characters give four quads, because neither kind of space is drawn.
  ASSERT_EQ(quads.size(), 4u);
  ASSERT_EQ(Num(Page(model), "lines"), 2);
  EXPECT_FLOAT_EQ(quads[2].Left(), 1);   // a starts the second line
  EXPECT_FLOAT_EQ(quads[3].Left(), 13);  // b after a (8) and the space's advance (4)

  model = Lay("xx a b", wrapAt36);
  quads = Quads(model);
  ASSERT_EQ(quads.size(), 4u);
  // Two glyph advances and a space come to 20, plus the glyph's own offset of 1. The plain space
  // lets the line break after "a", so "b" alone wraps.
  EXPECT_FLOAT_EQ(quads[2].Left(), 21);  // a stays on the first line
  EXPECT_FLOAT_EQ(quads[3].Left(), 1);

  model = Lay("a[nbsp]b");
  EXPECT_EQ(Num(model, "characters"), 3);
  EXPECT_EQ(Quads(model).size(), 2u);
}

TEST_F(InkstandMarkupFormat, ANonBreakingSpaceTakesTheSpacesDelay) {
  const RValue delays = game.GetGlobal("__inkstand_character_delay_map");
  game.SetGlobal("__inkstand_character_delay", 1);
  // The delay map is keyed by character code, and 32 is the ordinary space. The non-breaking space
  // finds its delay under that same key.
  Builtin("ds_map_set", {delays, 32, 300});
  // The event's position counts the space itself: "a" is 1 and the non-breaking space is 2.
  EXPECT_EQ(Events(Lay("a[nbsp]b")), std::vector<std::string>{"2 delay [300.000000]"});
  // A delay of 0 is the same as none: no event is written.
  Builtin("ds_map_set", {delays, 32, 0});
  EXPECT_EQ(Events(Lay("a[nbsp]b")), std::vector<std::string>{});
}

TEST_F(InkstandMarkupFormat, APageCommandClosesEvenAnEmptyPage) {
  RValue model = Lay("[/page]a");
  // The break comes before any text, so the first page is empty and "a" lands on the second.
  EXPECT_EQ(Num(model, "pages"), 2);
  EXPECT_EQ(Num(model, "characters"), 1);
  model = Lay("a[/page]b[/page]c");
  EXPECT_EQ(Num(model, "pages"), 3);
  // With pages off the text ends at the first page break.
  model = Lay("a[/page]b", [](const RValue& e) { SetMember(e, "wrap_no_pages", 1); });
  EXPECT_EQ(Num(model, "pages"), 1);
  // "b" is dropped rather than moved to the first page.
  EXPECT_EQ(Num(model, "characters"), 1);
}

TEST_F(InkstandMarkupFormat, WithdrawnJustificationNamesAreFatalErrors) {
  for (const char* name : {"js_left", "js_center", "js_centre", "js_right"}) {
    EXPECT_EQ(LayError(std::string("ab[") + name + "]cd"),
              "Inkstand:\n[js_*] tags have been deprecated. Please use [pin_*]\n ");
    // Taking the lines inside the loop keeps one name's message from being counted against the
    // next.
    EXPECT_EQ(TakeLines(), std::vector<std::string>{
                               "Inkstand: [js_*] tags have been deprecated. Please use [pin_*]"});
  }
}

TEST_F(InkstandMarkupFormat, TheResetKeepsACycleButClearsItsBit) {
  const std::vector<Quad> quads = Quads(Lay("[cycle,10,20,30,40][wave]a[/]b[/cycle]c"));
  ASSERT_EQ(quads.size(), 3u);
  // The bits of both effects add up in one value, here 130, and the reset takes it to 0.
  EXPECT_EQ(quads[0].v[0].effects, 128 + 2);
  // The cycle's four values sit in the colour word from the lowest byte up: 10, 20, 30 and 40 are
  // 0x0A, 0x14, 0x1E and 0x28. The word outlives the reset until [/cycle] brings back the starting
  // colour.
  EXPECT_EQ(quads[1].v[0].colour, 0x281E140Au);
  EXPECT_EQ(quads[1].v[0].effects, 0);
  EXPECT_EQ(quads[2].v[0].colour, kStartColour);
}

// ---- Colours ----------------------------------------------------------------------------

class InkstandMarkupColour : public MarkupTest {};

TEST_F(InkstandMarkupColour, NamedHexadecimalAndDecimalForms) {
  const struct {
    const char* tag;
    double colour;
    const char* trace;
  } cases[] = {
      {"[#ff8000]", 33023, nullptr},
      {"[#F]", 240, nullptr},
      {"[#]", 0, nullptr},
      {"[#GG0000]", 0, nullptr},
      {"[#00FF00]", 65280, nullptr},
      {"[$0000FF]", 16711680, nullptr},
      {"[d#16711680]", 16711680, nullptr},
      {"[D$255]", 255, nullptr},
      {"[d#12a]", 5068154,
       "Inkstand: WARNING! Could not decode [d#12a], ensure it is a positive integer"},
      {"[d#-5]", 5068154,
       "Inkstand: WARNING! Could not decode [d#-5], ensure it is a positive integer"},
      {"[d#]", 16777215, "Inkstand: ERROR! Colour \"\" not supported"},
      {"[d#99999999]", 99999999, nullptr},
      {"[c_blue]", 16711680, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::vector<Quad> quads = Quads(Lay(std::string(c.tag) + "a"));
    ASSERT_EQ(quads.size(), 1u);
    // The colour is cut to 32 bits with alpha forced to 255. 99999999 is 0x5F5E0FF, whose bits
    // above the low 24 vanish under the alpha, giving 0xFFF5E0FF. A rejected tag expects 5068154,
    // which is the starting colour 0x4D557A.
    const uint32_t expected = uint32_t(int64_t(c.colour) | 0xFF000000LL);
    EXPECT_EQ(quads[0].v[0].colour, expected);
    const std::vector<std::string> lines = TakeLines();
    if (c.trace) {
      // back() needs at least one line. Just the last one is compared, so a layout may write
      // others before it.
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), c.trace);
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{});
    }
  }
}

TEST_F(InkstandMarkupColour, ARegisteredNameIsNeverDecoded) {
  // Both names would also decode as numbers: "#000001" as 65536 and "d#1" as 1. The registered
  // values differ from those, so the quads show which source was used.
  Builtin("ds_map_set", {game.GetGlobal("__inkstand_colours"), "#000001", 65280});
  Builtin("ds_map_set", {game.GetGlobal("__inkstand_colours"), "d#1", 255});
  const std::vector<Quad> quads = Quads(Lay("[#000001]a[d#1]b[/c]c"));
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(quads[0].v[0].colour, 0xFF00FF00u);
  EXPECT_EQ(quads[1].v[0].colour, kRed);
  EXPECT_EQ(quads[2].v[0].colour, kStartColour);
}

}  // namespace
