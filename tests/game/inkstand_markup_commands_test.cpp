// Markup commands that switch fonts and styles, record events, set effect bits, and place
// sprites and surfaces in the line; text along a Bezier curve.
#include "game/inkstand/inkstand_bezier.h"
#include "inkstand_markup_test_util.h"

namespace {

using markup_test::FakeSprite;
using markup_test::MarkupTest;
using markup_test::Quad;

// ---- Fonts and styles -----------------------------------------------------------------

class InkstandMarkupFonts : public MarkupTest {
 protected:
  // A family of four, each member with its own texture; the bold member's italic field
  // names a fifth font, so that [b][i] can be told from [bi].
  void SetUp() override {
    MarkupTest::SetUp();
    const char* names[] = {"fam", "fam-b", "fam-i", "fam-bi", "fam-b-i"};
    for (int i = 0; i < 5; ++i) fonts[i] = AddBlocksFont(names[i], 20 + i);
    for (int i = 0; i < 4; ++i) {
      SetMember(fonts[i], "style_regular", "fam");
      SetMember(fonts[i], "style_bold", "fam-b");
      SetMember(fonts[i], "style_italic", i == 1 ? "fam-b-i" : "fam-i");
      SetMember(fonts[i], "style_bold_italic", "fam-bi");
    }
  }
  std::vector<double> Textures(const std::string& text) {
    std::vector<double> out;
    for (const Quad& q :
         Quads(Lay(text, [](const RValue& e) { SetMember(e, "starting_font", "fam"); })))
      out.push_back(q.texture);
    return out;
  }
  RValue fonts[5];
};

TEST_F(InkstandMarkupFonts, StyleTagsMoveWithinTheCurrentFontsFamily) {
  const struct {
    const char* text;
    std::vector<double> textures;
  } cases[] = {
      {"a[b]b[/b]c", {20, 21, 20}}, {"[i]a[/i]b", {22, 20}},
      {"[bi]a[r]b", {23, 20}},      {"[b][i]a", {24}},  // the bold font's italic, not bold-italic
      {"[b]a[/bi]b", {21, 20}},     {"[fam-bi]a[b]b[/f]c", {23, 21, 20}},
      {"[b][i]a[]b", {24, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Textures(c.text), c.textures);
  }
  EXPECT_EQ(TakeLines(), std::vector<std::string>{});
}

TEST_F(InkstandMarkupFonts, AMissingOrUnregisteredMemberIsTracedAndTheFontStays) {
  SetMember(fonts[0], "style_bold", "ghost");
  SetMember(fonts[0], "style_italic", RValue());
  EXPECT_EQ(Textures("[b]a[i]b"), (std::vector<double>{20, 20}));
  EXPECT_EQ(TakeLines(),
            (std::vector<std::string>{"Inkstand: Font \"ghost\" not found (bold style for \"fam\")",
                                      "Inkstand: Italic style not set for font \"fam\""}));
}

TEST_F(InkstandMarkupFonts, AFontNameTagTakesThatFontsSpaceWidth) {
  // A font whose space advances 10: the space after the switch uses it, at the scale.
  const RValue wide = AddBlocksFont("wide", 30);
  RValue map = Member(wide, "glyphs_map");
  Builtin("ds_map_set", {map, 32, Glyph(32, 10, 12, 0, 0, 10, 30)});
  const std::vector<Quad> quads = Quads(Lay("a [wide]b [scale,2]c"));
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_FLOAT_EQ(quads[1].Left(), 8 + 4 + 1);
  EXPECT_FLOAT_EQ(quads[2].Left(), 13 - 1 + 8 + 10 + 2);
}

// ---- Events, effects and sounds -------------------------------------------------------

class InkstandMarkupEvents : public MarkupTest {};

TEST_F(InkstandMarkupEvents, EffectTagsSetAndClearOneBitEach) {
  const struct {
    const char* text;
    double effects;
  } cases[] = {
      {"[wave]a", 2},
      {"[wave][shake]a", 6},
      {"[wave][shake][/wave]a", 4},
      {"[/wave]a", 0},
      {"[wave][wave][/wave]a", 0},
      {"[wave][shake][rainbow][wobble][pulse][wheel][cycle][jitter][blink]a", 1022},
      {"[blink][/]a", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Quad> quads = Quads(Lay(c.text));
    ASSERT_EQ(quads.size(), 1u);
    for (const auto& v : quads[0].v) EXPECT_EQ(v.effects, c.effects);
  }
}

TEST_F(InkstandMarkupEvents, TheCyclePacksItsFourValuesIntoTheColourWord) {
  const struct {
    const char* text;
    uint32_t colour;
    double effects;
  } cases[] = {
      {"[cycle,10,20,30,40]a", 0x281E140Au, 128},
      {"[cycle,0,300]a", 1 + 300 * 256, 128},  // at least 1; 300 spills into blue
      {"[cycle]a", 0, 128},
      {"[cycle,10,20][/cycle]a", 0xFF4D557Au, 0},
      {"[cycle,1,2,3,4][cycle,5]a", 5, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Quad> quads = Quads(Lay(c.text));
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].v[3].colour, c.colour);
    EXPECT_EQ(quads[0].v[3].effects, c.effects);
  }
  EXPECT_EQ(LayError("[cycle,red]a"), "unable to convert string \"red\" to number");
}

TEST_F(InkstandMarkupEvents, EventsRecordTheirParametersAsWrittenAtTheCharacterCount) {
  Builtin("ds_map_set", {game.GetGlobal("__inkstand_typewriter_events"), "shout", RValue()});
  markup_test::g_sounds = {"snd_a", "snd_ding"};
  const struct {
    const char* text;
    std::vector<std::string> events;
  } cases[] = {
      {"ab[pause]c", {"2 pause"}},
      {"[delay, 500]a", {"0 delay [ 500]"}},
      {"a[speed,2][/speed]", {"1 speed [2]", "1 /speed"}},
      {"x y[shout,1,two,]z", {"3 shout [1] [two] []"}},
      {"ab[snd_ding]", {"2 __inkstand_audio_playback__ [1.000000]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Events(Lay(c.text)), c.events);
  }
}

// ---- In-line sprites -----------------------------------------------------------------

class InkstandMarkupSprites : public MarkupTest {
 protected:
  void SetUp() override {
    MarkupTest::SetUp();
    markup_test::g_sprites = {
        {"trimmed", 32, 16, 1, 1, 3, 30, 12},  // 0
        {"four", 8, 8, 4},                     // 1
        {"big", 8, 8, 65},                     // 2
        {"dot", 8, 8, 1},                      // 3
        {"sixtyfour", 8, 8, 64},               // 4
    };
  }
  static double Texture(int sprite, int frame) { return 1000 + 100 * sprite + frame; }
  // The quads of the sprite's textures, in the order of their records.
  static std::vector<Quad> SpriteQuads(const RValue& model) {
    std::vector<Quad> out;
    for (const Quad& q : Quads(model))
      if (q.texture >= 1000) out.push_back(q);
    return out;
  }
};

TEST_F(InkstandMarkupSprites, ATrimmedStaticSpriteIsOneQuadCentredOnTheLine) {
  // "a" at scale 1.25 advances 10, so the sprite starts at line x 10.
  const RValue model = Lay("[scale,1.25]a[/s][trimmed,0]b");
  const std::vector<Quad> quads = Quads(model);
  ASSERT_EQ(quads.size(), 3u);
  const Quad& sprite = quads[1];
  ASSERT_EQ(sprite.texture, Texture(0, 0));
  const double y = Num(Line(model, 0), "y");
  EXPECT_FLOAT_EQ(sprite.Left(), 11);
  EXPECT_FLOAT_EQ(sprite.Top() - y, -5);
  EXPECT_FLOAT_EQ(sprite.Right(), 41);
  EXPECT_FLOAT_EQ(sprite.Bottom() - y, 7);
  // Texture coordinates of the trimmed frame; static: bit 0 clear, sprite data 64.
  EXPECT_FLOAT_EQ(sprite.v[1].u, 30.0f / 1024);
  EXPECT_FLOAT_EQ(sprite.v[1].v, 12.0f / 256);
  for (const auto& v : sprite.v) {
    EXPECT_EQ(v.sprite_data, 64);
    EXPECT_EQ(v.effects, 0);
    EXPECT_EQ(v.packed, 1001);  // the second character, on the page's first line
  }
  // The sprite advances 32 and raises the line to its height; it counts as one character.
  EXPECT_FLOAT_EQ(quads[2].Left(), 10 + 32 + 1);
  EXPECT_EQ(Num(Line(model, 0), "height"), 16);
  EXPECT_EQ(Num(model, "characters"), 3);
}

TEST_F(InkstandMarkupSprites, AnAnimatedSpriteWritesEveryFrameWithItsData) {
  const struct {
    const char* text;
    std::vector<int> frames;  // frame shown by quad k
    double speedSteps;        // floor(1024 × speed)
    std::vector<std::string> trace;
  } cases[] = {
      {"[four]", {0, 1, 2, 3}, 102, {}},
      {"[four,3,0.25]", {3, 0, 1, 2}, 256, {}},
      {"[four,0,5]", {0, 1, 2, 3}, 4096, {"Inkstand: Image speed cannot be more than 4.0 (5)"}},
      {"[four,2]", {2}, 0, {}},
      {"[four,1,-1]", {1}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const RValue model = Lay(std::string(c.text) + "x");
    EXPECT_EQ(TakeLines(), c.trace);
    std::vector<Quad> quads = SpriteQuads(model);
    ASSERT_EQ(quads.size(), c.frames.size());
    const bool animated = c.speedSteps > 0;
    for (size_t k = 0; k < quads.size(); ++k) {
      // Records come in the order of the first pass's frames; quad k shows frames[k].
      const Quad* q = nullptr;
      for (const Quad& candidate : quads)
        if (candidate.texture == Texture(1, c.frames[k])) q = &candidate;
      ASSERT_NE(q, nullptr) << k;
      EXPECT_EQ(q->v[0].sprite_data,
                float(4096 * c.speedSteps + 64 * double(c.frames.size()) + (animated ? k : 0)));
      EXPECT_EQ(q->v[0].effects, animated ? 1 : 0);
    }
    // The glyph after the sprite carries no sprite bit; the sprite is one character.
    const std::vector<Quad> all = Quads(model);
    EXPECT_EQ(all.back().texture, markup_test::kBlocksTexture);
    EXPECT_EQ(all.back().v[0].effects, 0);
    EXPECT_EQ(Num(model, "characters"), 2);
  }
}

TEST_F(InkstandMarkupSprites, AtMostSixtyFourFramesAreWritten) {
  RValue model = Lay("[sixtyfour]");
  EXPECT_EQ(SpriteQuads(model).size(), 64u);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{});
  model = Lay("[big]");
  EXPECT_EQ(SpriteQuads(model).size(), 64u);
  EXPECT_EQ(SpriteQuads(model)[0].v[0].sprite_data, float(4096 * 102 + 64 * 64));
  // The check comes before the form is read: a static tag reports it too.
  EXPECT_EQ(TakeLines(), std::vector<std::string>{
                             "Inkstand: In-line sprites cannot have more than 64 frames (big)"});
  model = Lay("[big,0]");
  EXPECT_EQ(SpriteQuads(model).size(), 1u);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{
                             "Inkstand: In-line sprites cannot have more than 64 frames (big)"});
}

TEST_F(InkstandMarkupSprites, SpritesTakeTheColourAndWrapWithTheirWord) {
  RValue model = Lay("[c_red][dot,0]");
  EXPECT_EQ(SpriteQuads(model)[0].v[0].colour, 0xFF0000FFu);
  // Width 20: "ab" is 16, the sprite word after the space does not fit and moves.
  model = Lay("ab [dot,0]", [](const RValue& e) { SetMember(e, "wrap_max_width", 22); });
  ASSERT_EQ(Num(Page(model), "lines"), 2);
  // The word moves back by its start less the first glyph's offset (1), as a glyph would.
  const Quad sprite = SpriteQuads(model)[0];
  EXPECT_FLOAT_EQ(sprite.Left(), 1);
  EXPECT_FLOAT_EQ(sprite.Right(), 9);
  EXPECT_GT(sprite.Top(), Quads(model)[0].Top());
}

TEST_F(InkstandMarkupSprites, TheSameTextureAfterASpaceLeavesTheWordStartUnset) {
  // The second sprite wraps. Its texture is the one in use, so its word has no start and
  // nothing moves; another sprite's texture starts the word and the word moves to x 0.
  const auto wrapAt12 = [](const RValue& e) { SetMember(e, "wrap_max_width", 12); };
  RValue model = Lay("[dot,0] [dot,0]", wrapAt12);
  ASSERT_EQ(Num(Page(model), "lines"), 2);
  std::vector<Quad> quads = SpriteQuads(model);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[1].Left(), 12);
  model = Lay("[dot,0] [four,0]", wrapAt12);
  quads = SpriteQuads(model);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[1].Left(), 0);
}

TEST_F(InkstandMarkupSprites, AFramesOrParametersThatDoNotConvertAreRuntimeErrors) {
  EXPECT_EQ(LayError("[dot,first]"), "unable to convert string \"first\" to number");
  EXPECT_EQ(LayError("[four,0,fast]"), "unable to convert string \"fast\" to number");
}

// ---- In-line surfaces ---------------------------------------------------------------

class InkstandMarkupSurfaces : public MarkupTest {
 protected:
  void SetUp() override {
    MarkupTest::SetUp();
    markup_test::g_surfaces = {{3, 64, 32, 500}, {4, 64, 33, 501}};
  }
  static const Quad* SurfaceQuad(const std::vector<Quad>& quads) {
    for (const Quad& q : quads)
      if (q.texture >= 500 && q.texture < 600) return &q;
    return nullptr;
  }
};

TEST_F(InkstandMarkupSurfaces, ASurfaceIsOneQuadOfItsScaledSizeCentredOnTheLine) {
  const struct {
    const char* text;
    double left, top, right, bottom;  // top and bottom from the line's centre
  } cases[] = {
      {"a[surface,3]", 8, -16, 72, 16},
      {"a[surface,4]", 8, -16, 72, 17},
      {"a[scale,1.5][surface,3]", 8, -24, 104, 24},
      {"a[scale,1.5][surface,4]", 8, -24, 104, 25.5},
      {"a[surface,3x]", 8, -16, 72, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const RValue model = Lay(c.text);
    const std::vector<Quad> quads = Quads(model);
    const Quad* q = SurfaceQuad(quads);
    ASSERT_NE(q, nullptr);
    const double y = Num(Line(model, 0), "y");
    EXPECT_FLOAT_EQ(q->Left(), c.left);
    EXPECT_FLOAT_EQ(q->Top() - y, c.top);
    EXPECT_FLOAT_EQ(q->Right(), c.right);
    EXPECT_FLOAT_EQ(q->Bottom() - y, c.bottom);
    EXPECT_EQ(q->v[0].u, 0);
    EXPECT_EQ(q->v[1].u, 1);
    EXPECT_EQ(q->v[1].v, 1);
    EXPECT_EQ(q->v[0].sprite_data, 0);
    EXPECT_EQ(Num(model, "characters"), 2);
    EXPECT_EQ(Num(Line(model, 0), "width"), c.right);
  }
}

TEST_F(InkstandMarkupSurfaces, SlantAndFixedLineHeights) {
  RValue model = Lay("[scale,2][slant][surface,3]");
  const std::vector<Quad> slanted = Quads(model);
  const Quad* q = SurfaceQuad(slanted);
  ASSERT_NE(q, nullptr);
  // 64 high at scale 2: the top moves right by half of it.
  EXPECT_FLOAT_EQ(q->v[0].x - q->v[2].x, 32);
  EXPECT_FLOAT_EQ(q->v[5].x - q->v[1].x, 32);
  EXPECT_FLOAT_EQ(q->v[0].centre_dx, 64 - 32);

  model = Lay("a[surface,3]", [](const RValue& e) {
    SetMember(e, "line_height_min", 10);
    SetMember(e, "line_height_max", 10);
  });
  EXPECT_EQ(Num(Line(model, 0), "height"), 10);
  const std::vector<Quad> fixed = Quads(model);
  q = SurfaceQuad(fixed);
  ASSERT_NE(q, nullptr);
  EXPECT_FLOAT_EQ(q->Top(), 5 - 16);  // centred on the fixed line's centre, 5
}

TEST_F(InkstandMarkupSurfaces, ADeadSurfaceLaysNothingAndTakesNoRoom) {
  const RValue model = Lay("a[surface,99]b");
  const std::vector<Quad> quads = Quads(model);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[1].Left(), 9);
  EXPECT_EQ(Num(model, "characters"), 2);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"Inkstand: WARNING! Surface 99 does not exist"});
  EXPECT_EQ(LayError("a[surface]"), "index out of bounds request 1 maximum size is 1");
}

// ---- Bezier path ----------------------------------------------------------------------

class InkstandMarkupBezierText : public MarkupTest {
 protected:
  static std::function<void(const RValue&)> Curve(double width) {
    return [width](const RValue& e) {
      SetMember(e, "bezier_array",
                kvtest::CallBuiltin("@@NewKVLArray@@", {100, 0, 200, 0, 300, 0}, kvc::Global(),
                                    kvc::Global()));
      SetMember(e, "wrap_max_width", width);
    };
  }
};

TEST_F(InkstandMarkupBezierText, QuadsBecomeCurveParametersAndLinesRestartTheSearch) {
  const RValue model = Lay("ab\nab", Curve(-1));
  EXPECT_EQ(TakeLines(), std::vector<std::string>{});
  const std::vector<Quad> quads = Quads(model);
  ASSERT_EQ(quads.size(), 4u);
  // "a" spans x 1 to 7 (centre 4), "b" 9 to 15 (centre 12) on a curve 300 long.
  for (int line = 0; line < 2; ++line) {
    EXPECT_NEAR(quads[2 * line].v[0].x, 4.0 / 300, 1e-6);
    EXPECT_NEAR(quads[2 * line + 1].v[0].x, 12.0 / 300, 1e-6);
  }
  for (const Quad& q : quads)
    for (const auto& v : q.v) {
      EXPECT_EQ(v.x, q.v[0].x);
      EXPECT_EQ(v.y, q.v[0].y);
    }
  EXPECT_LT(quads[0].v[0].y, quads[2].v[0].y);
}

TEST_F(InkstandMarkupBezierText, TheCurveReplacesTheWrapWidthWithAWarning) {
  // 40 glyphs of 8 wrap at the curve's length, 300, not at 160.
  const RValue model = Lay(std::string(40, 'a'), Curve(160));
  const std::vector<std::string> lines = TakeLines();
  ASSERT_EQ(lines.size(), 1u);
  const double curve[6] = {100, 0, 200, 0, 300, 0};
  const RValue length =
      kvtest::CallBuiltin("string", {RValue(inkstand::BezierPath_Measure(curve).Length())},
                          kvc::Global(), kvc::Global());
  EXPECT_EQ(lines[0],
            "Inkstand: Warning! Maximum width set by inkstand_set_wrap() (160) has "
            "been replaced with Bezier curve length (" +
                inkstand_test::Text(length) +
                "). Use -1 as the maximum width to turn off this warning");
  EXPECT_EQ(Num(Page(model), "lines"), 2);
  EXPECT_GT(Num(Line(model, 0), "width"), 160);
  EXPECT_LE(Num(Line(model, 0), "width"), 300);
}

}  // namespace
