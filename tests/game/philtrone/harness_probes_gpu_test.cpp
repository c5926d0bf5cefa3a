// The harness's input and probes seen from inside the game's own frames: an object of the
// game given a step and a draw event of the test records what the step sees and draws
// what the probes should report.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/random.h"
#include "game/inkstand/inkstand_probe.h"
#include "support/game_harness.h"
#include "support/test_support.h"
#include "vm/compiled.h"

namespace {

// Swaps the step and draw events of one game object for functions that record input and run a
// drawing hook chosen by the test, then compares this with what the harness was told to do or
// reports. The fixture installs both functions before the game starts, enters the brew room,
// creates one such object and drops the steps recorded so far, so g_steps[0] belongs to the test's
// own first frame. The event functions have a fixed signature with no room for test data, which is
// why g_steps and g_draw are globals. Input is queued or a hook set first, then frames run, then
// results are read.
constexpr int kHarnessProbesBrewRoom = 1;
constexpr int kHarnessProbesBrewElement = 12;
constexpr double kHarnessProbesVkSpace = 32, kVkA = 65;

// One step's view of the input. TestStep fills it by position, so the order of the fields must
// match the order of its Check calls.
struct StepSeen {
  bool spacePressed, spaceHeld, spaceReleased, leftPressed, leftReleased;
};
// Every run of the replaced step adds one entry, so the size equals the number of frames only
// while a single instance of the object is alive.
std::vector<StepSeen> g_steps;
// A plain function pointer, so a test can assign only a lambda without captures; null draws
// nothing.
void (*g_draw)(CInstance* self) = nullptr;

// Picks the built-in by name and asks it about a key code or mouse button. A name that matches
// none of the first four falls through to the mouse release check, so a misspelt one would not be
// noticed.
bool Check(const char* name, double code) {
  static kvc::Builtin keyPressed("keyboard_check_pressed"), key("keyboard_check"),
      keyReleased("keyboard_check_released"), mousePressed("mouse_check_button_pressed"),
      mouseReleased("mouse_check_button_released");
  const std::string n = name;
  const kvc::Builtin& b = n == "pressed"        ? keyPressed
                          : n == "held"         ? key
                          : n == "released"     ? keyReleased
                          : n == "mousePressed" ? mousePressed
                                                : mouseReleased;
  return kvc::Truth(kvc::Call(b, kvc::Global(), kvc::Global(), code));
}

RValue& TestStep(CInstance*, CInstance*, RValue& result, int, RValue**) {
  g_steps.push_back({Check("pressed", kHarnessProbesVkSpace), Check("held", kHarnessProbesVkSpace),
                     Check("released", kHarnessProbesVkSpace), Check("mousePressed", 1),
                     Check("mouseReleased", 1)});
  return result;
}

RValue& TestDraw(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  if (g_draw) g_draw(self);
  return result;
}

class PhiltroneHarnessProbes : public ::testing::Test {
 protected:
  // The code is replaced before Start, and the recorder is emptied twice: first of an earlier
  // test's steps, then of those run while the room and the object were being set up.
  void SetUp() override {
    g_steps.clear();
    g_draw = nullptr;
    ASSERT_TRUE(game.ReplaceCode("kvl_Object_o_Brew_Element_Step_0", TestStep));
    ASSERT_TRUE(game.ReplaceCode("kvl_Object_o_Brew_Element_Draw_0", TestDraw));
    ASSERT_TRUE(game.Start(kvtest::GameOptions{}));
    game.GoToRoom(kHarnessProbesBrewRoom);
    game.Frame(2);
    ASSERT_EQ(game.Room(), kHarnessProbesBrewRoom);
    ASSERT_NE(game.Create(kHarnessProbesBrewElement, 0, 0), nullptr);
    game.Frame(1);
    g_steps.clear();
  }
  // The game member is destroyed only after TearDown, so a draw event during its shutdown finds no
  // hook.
  void TearDown() override { g_draw = nullptr; }
  kvtest::GameHarness game;
};

// A tap lasts one step: held is true only together with pressed, and the next step sees the
// release. The four frames leave two further steps in which nothing may be reported again, which
// the sums of the flags check.
TEST_F(PhiltroneHarnessProbes, ATappedKeyIsPressedInOneStepAndReleasedInExactlyOneStep) {
  game.Tap(int(kHarnessProbesVkSpace));
  game.Frame(4);
  ASSERT_EQ(g_steps.size(), 4u);
  int pressed = 0, released = 0, held = 0;
  for (const StepSeen& s : g_steps) {
    pressed += s.spacePressed;
    released += s.spaceReleased;
    held += s.spaceHeld;
  }
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(held, 1);
  EXPECT_TRUE(g_steps[0].spacePressed);
  EXPECT_TRUE(g_steps[1].spaceReleased);
}

// Pressed and released mark a change and show for one step, while held is a state. Three frames
// run with the key down, so steps 0 to 2 see it held and step 3 sees only the release.
TEST_F(PhiltroneHarnessProbes, KeyDownStaysHeldUntilKeyUp) {
  game.KeyDown(int(kHarnessProbesVkSpace));
  game.Frame(3);
  game.KeyUp(int(kHarnessProbesVkSpace));
  game.Frame(1);
  ASSERT_EQ(g_steps.size(), 4u);
  EXPECT_TRUE(g_steps[0].spacePressed && g_steps[1].spaceHeld && g_steps[2].spaceHeld);
  EXPECT_FALSE(g_steps[1].spacePressed || g_steps[2].spacePressed);
  EXPECT_TRUE(g_steps[3].spaceReleased);
  EXPECT_FALSE(g_steps[3].spaceHeld);
}

// Click is one call, yet the engine must see press and release in separate steps. The third frame
// shows that neither flag lingers.
TEST_F(PhiltroneHarnessProbes, AClickIsPressedInOneStepAndReleasedInTheNext) {
  game.PointerTo(100, 50);
  game.Click();
  game.Frame(3);
  ASSERT_EQ(g_steps.size(), 3u);
  EXPECT_TRUE(g_steps[0].leftPressed);
  EXPECT_FALSE(g_steps[0].leftReleased);
  EXPECT_TRUE(g_steps[1].leftReleased);
  EXPECT_FALSE(g_steps[1].leftPressed);
  EXPECT_FALSE(g_steps[2].leftPressed || g_steps[2].leftReleased);
}

TEST_F(PhiltroneHarnessProbes, APlainTextDrawnByAnObjectIsReportedWithItsStateAndOnlyForItsFrame) {
  g_draw = [](CInstance* self) {
    static kvc::Builtin colour("draw_set_colour"), alpha("draw_set_alpha"),
        halign("draw_set_halign"), valign("draw_set_valign"), text("draw_text");
    kvc::Call(colour, self, self, 255.0);  // c_red
    kvc::Call(alpha, self, self, 0.5);
    kvc::Call(halign, self, self, 1.0);  // fa_center
    kvc::Call(valign, self, self, 2.0);  // fa_bottom
    kvc::Call(text, self, self, 40.0, 24.5, "probe");
    kvc::Call(text, self, self, 1.0, 2.0, 7.0);  // a number, drawn as its text
    // Alpha and alignment stay set in the engine after this event, so they are put back before the
    // game draws anything else.
    kvc::Call(alpha, self, self, 1.0);
    kvc::Call(halign, self, self, 0.0);
    kvc::Call(valign, self, self, 0.0);
  };
  game.Frame(1);
  // The game's own screen draws texts of its own beside the test object's.
  std::vector<kvtest::GameHarness::PlainText> texts;
  // Filtering keeps the order of drawing, so the "probe" text stays ahead of the "7".
  for (const auto& t : game.PlainTexts())
    if (t.text == "probe" || t.text == "7") texts.push_back(t);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "probe");
  EXPECT_EQ(texts[0].x, 40);
  EXPECT_EQ(texts[0].y, 24.5);
  EXPECT_EQ(texts[0].colour, 255u);
  // The slack of one 255th allows for alpha kept in eight bits, where 0.5 falls between 127/255
  // and 128/255.
  EXPECT_NEAR(texts[0].alpha, 0.5, 1.0 / 255);
  EXPECT_EQ(texts[0].halign, 1);
  EXPECT_EQ(texts[0].valign, 2);
  EXPECT_EQ(texts[1].text, "7");
  g_draw = nullptr;
  // With the hook gone, one more frame must replace the list; texts carried over from the frame
  // before would show up here.
  game.Frame(1);
  for (const auto& t : game.PlainTexts()) EXPECT_NE(t.text, "probe");
}

// The rich-text element's draw reports through its seam; the harness keeps what one
// frame reported and lets the seam go with it.
TEST_F(PhiltroneHarnessProbes, RichTextsReportedInAFrameAreKeptForThatFrame) {
  // Calls the reporting function directly, so this tests how the harness collects reports and not
  // how the element draws.
  g_draw = [](CInstance*) { InkstandProbe_Drawn("[c_teal]page", 12.5, 30); };
  game.Frame(1);
  // The game's own screen draws rich texts of its own beside the test object's.
  std::vector<kvtest::GameHarness::RichText> texts;
  for (const auto& t : game.RichTexts())
    if (t.text == "[c_teal]page") texts.push_back(t);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].x, 12.5);
  EXPECT_EQ(texts[0].y, 30);
  g_draw = nullptr;
  game.Frame(1);
  for (const auto& t : game.RichTexts()) EXPECT_NE(t.text, "[c_teal]page");
}

// A plain TEST with an inner scope, because the fixture's harness would outlive the test body and
// its seams could not be seen to go.
TEST(PhiltroneHarness, TheHarnessLeavesNoSeamBehind) {
  {
    kvtest::GameHarness game;
    ASSERT_TRUE(game.Start(kvtest::GameOptions{}));
    EXPECT_NE(g_InkstandDrawProbe, nullptr);
    EXPECT_NE(g_RandomizeSeedSource, nullptr);
  }
  EXPECT_EQ(g_InkstandDrawProbe, nullptr);
  EXPECT_EQ(g_RandomizeSeedSource, nullptr);
}

TEST_F(PhiltroneHarnessProbes, SoundsAndDebugLinesAreReportedUntilCleared) {
  static kvc::Builtin play("audio_play_sound"), show("show_debug_message");
  game.ClearSounds();
  game.ClearDebugLines();  // what the start-up wrote
  // The arguments are sound index, priority and loop. The calls come straight from the test, so no
  // frame is needed before the reports are read.
  kvc::Call(play, game.Global(), game.Global(), 1.0, 64.0, 0.0);
  kvc::Call(play, game.Global(), game.Global(), 6.0, 120.0, 1.0);
  kvc::Call(show, game.Global(), game.Global(), "first line");
  kvc::Call(show, game.Global(), game.Global(), 2.5);
  ASSERT_EQ(game.Sounds().size(), 2u);
  EXPECT_EQ(game.Sounds()[0].index, 1);
  EXPECT_EQ(game.Sounds()[0].priority, 64);
  EXPECT_FALSE(game.Sounds()[0].loop);
  EXPECT_EQ(game.Sounds()[1].index, 6);
  EXPECT_EQ(game.Sounds()[1].priority, 120);
  EXPECT_TRUE(game.Sounds()[1].loop);
  ASSERT_EQ(game.DebugLines().size(), 2u);
  EXPECT_EQ(game.DebugLines()[0], "first line");
  // The engine turns a number that is not whole into text with two decimals, so 2.5 is reported as
  // "2.50".
  EXPECT_EQ(game.DebugLines()[1], "2.50");
  game.Frame(1);  // frames keep them
  EXPECT_EQ(game.Sounds().size(), 2u);
  game.ClearSounds();
  game.ClearDebugLines();
  EXPECT_TRUE(game.Sounds().empty());
  EXPECT_TRUE(game.DebugLines().empty());
}

// A red square in the room's top-left corner: the frame read back has it there, rows top
// first, and the PNG the harness saves reads back the same through PIL.
TEST_F(PhiltroneHarnessProbes, TheFrameReadsBackTopRowFirstAndSavesAsPng) {
  g_draw = [](CInstance* self) {
    static kvc::Builtin colour("draw_set_colour"), rect("draw_rectangle");
    // Engine colours keep red in the lowest byte, so 255 is pure red. The last argument of the
    // rectangle call turns the outline off and so fills it.
    kvc::Call(colour, self, self, 255.0);
    kvc::Call(rect, self, self, 0.0, 0.0, 40.0, 40.0, 0.0);
  };
  game.Frame(2);
  int w = 0, h = 0;
  const std::vector<uint32_t> frame = game.ReadFrame(&w, &h);
  ASSERT_FALSE(frame.empty());
  // Rows follow each other without padding, so the pixel at x, y is at index y * w + x.
  ASSERT_EQ(frame.size(), size_t(w) * size_t(h));
  EXPECT_EQ(frame[0] & 0xFFFFFFu, 0x0000FFu);                          // top left: red
  // Index (h - 1) * w is the first pixel of the last row. In a frame read bottom row first, the
  // red square would be here and not at index 0.
  EXPECT_NE(frame[size_t(h - 1) * size_t(w)] & 0xFFFFFFu, 0x0000FFu);  // bottom left: not

  kvtest::TempDir dir;
  const std::string png = dir.File("frame.png");
  ASSERT_TRUE(game.SaveFrame(png));
  const std::string out = kvtest::RunPython("from PIL import Image\nim = Image.open('" + png +
                                            "').convert('RGBA')\n"
                                            "print(im.size[0], im.size[1], *im.getpixel((0, 0)), "
                                            "*im.getpixel((0, im.size[1] - 1))[:3])\n");
  int pw = 0, ph = 0, r = 0, g = 0, b = 0, a = 0, br = 0, bg = 0, bb = 0;
  // Python prints nine numbers: two for the size, four for the top left pixel and three for the
  // bottom left. If the script fails, fewer are parsed and its output becomes the failure message.
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d %d %d %d %d %d", &pw, &ph, &r, &g, &b, &a, &br,
                        &bg, &bb),
            9)
      << out;
  EXPECT_EQ(pw, w);
  EXPECT_EQ(ph, h);
  EXPECT_EQ((r << 0) | (g << 8) | (b << 16), 0x0000FF);
  EXPECT_NE((br << 0) | (bg << 8) | (bb << 16), 0x0000FF);
}

}  // namespace

namespace {

// The golden comparison against copies of the frame that PIL changes: the tolerance per
// channel and the share of differing pixels decide, a size change always fails, a failure
// keeps the frame, and KV_UPDATE_GOLDENS=1 writes the golden.
TEST_F(PhiltroneHarnessProbes, TheGoldenComparisonCountsPixelsOffByMoreThanTheTolerance) {
  g_draw = [](CInstance* self) {
    static kvc::Builtin colour("draw_set_colour"), rect("draw_rectangle");
    kvc::Call(colour, self, self, double(0x40A0C0));
    kvc::Call(rect, self, self, 0.0, 0.0, 100.0, 60.0, 0.0);
  };
  game.Frame(2);
  kvtest::TempDir dir;
  const std::string frame = dir.File("frame.png");
  ASSERT_TRUE(game.SaveFrame(frame));
  // A copy with `share` of the pixels (the first ones in row order) moved by `delta` in red,
  // or resized.
  auto variant = [&](const std::string& name, double share, int delta, bool resize) {
    const std::string out = dir.File(name + ".png");
    // Red moves by exactly delta for every changed pixel: where adding would pass 255, the script
    // subtracts. With delta 50, a red of 192 becomes 242 and one of 250 becomes 200. Resizing cuts
    // off the last column.
    kvtest::RunPython("from PIL import Image\nim = Image.open('" + frame + "').convert('RGBA')\n" +
                      "w, h = im.size\npx = im.load()\nn = int(w * h * " + std::to_string(share) +
                      ")\nfor i in range(n):\n    x, y = i % w, i // w\n"
                      "    r, g, b, a = px[x, y]\n    px[x, y] = (r + " +
                      std::to_string(delta) + " if r + " + std::to_string(delta) +
                      " < 256 else r - " + std::to_string(delta) + ", g, b, a)\n" +
                      (resize ? "im = im.crop((0, 0, w - 1, h))\n" : "") + "im.save('" + out +
                      "')\n");
    return out;
  };
  // The cases sit on both sides of the limits used below, a tolerance of 8 and a share of 0.005. A
  // shift of 8 passes even on all pixels and 9 fails; a shift of 50 passes on 0.4 percent of the
  // pixels and fails on 1 percent.
  const struct {
    const char* name;
    double share;
    int delta;
    bool resize;
    bool matches;
  } kCases[] = {
      {"same", 0, 0, false, true},
      {"all_within", 1.0, 8, false, true},
      {"all_beyond", 1.0, 9, false, false},
      {"few_beyond", 0.004, 50, false, true},
      {"many_beyond", 0.01, 50, false, false},
      {"narrower", 0, 0, true, false},
  };
  for (const auto& c : kCases) {
    const std::string golden = variant(c.name, c.share, c.delta, c.resize);
    const ::testing::AssertionResult r = game.MatchesGolden(golden, 8, 0.005);
    EXPECT_EQ(bool(r), c.matches) << c.name << ": " << r.message();
    if (!c.matches) {
      EXPECT_NE(std::string(r.message()).find("golden-failures"), std::string::npos);
    }
  }
  // Without the update variable, an absent golden is a failure and is not quietly created.
  EXPECT_FALSE(game.MatchesGolden(dir.File("missing.png")));

  const std::string written = dir.File("written.png");
  // The variable holds for the whole process, so it is removed before the result is checked;
  // otherwise the last comparison would rewrite the golden instead of reading it.
  setenv("KV_UPDATE_GOLDENS", "1", 1);
  const bool rewrote = bool(game.MatchesGolden(written));
  unsetenv("KV_UPDATE_GOLDENS");
  EXPECT_TRUE(rewrote);
  // No frame has run since the golden was written, so it must match with no tolerance at all.
  EXPECT_TRUE(game.MatchesGolden(written, 0, 0.0));
}

}  // namespace
