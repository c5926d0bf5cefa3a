// The graphics built-ins' colour, draw-setting, display and window families, and the
// registrar's table.
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/options.h"
#include "core/hook.h"
#include "core/timing.h"
#include "core/value_array.h"
#include "gfx/d3d_globals.h"
#include "gfx/draw_state.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/quad_drawing.h"
#include "run/main_loop.h"
#include "sprite/graphics_builtins.h"
#include "sprite/sprite_module.h"
#include "sprite/window_ops.h"
#include "support/builtin_call.h"
#include "vm/function_registry.h"

namespace kvtest {
namespace {

// Calls the built-ins by name, as a game would. Registration is ensured before each test, and the
// window table is emptied after it so that a fake installed by one test cannot be reached from the
// next.
class GraphicsBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureBuiltins("make_colour_rgb", Graphics_RegisterBuiltins); }
  void TearDown() override { g_WindowOps = WindowOps(); }
  // Within the fixture this hides the global Call, so the sleep margin test has to write ::Call to
  // run a hook.
  static double Call(const char* name, std::vector<RValue> args = {}) {
    return Num(CallBuiltin(name, std::move(args)));
  }
  static void Do(const char* name, std::vector<RValue> args = {}) {
    CallBuiltin(name, std::move(args));
  }
};

TEST_F(GraphicsBuiltinsTest, ColourBuiltins) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double result;
  };
  // Red is the low byte, and the RGB built-ins do not clamp: a red of 256 carries into green, so
  // it reads back as red 0, green 1. Hues run over 0 to 255, with green at 85 and blue at 170.
  // Merging rounds: a quarter of the way from red to blue, 191.25 becomes 0xBF and 63.75 becomes
  // 0x40.
  const std::vector<Case> cases = {
      {"make_colour_rgb", {256, 0, 0}, 256},
      {"make_color_rgb", {1, 2, 3}, 3 * 65536 + 2 * 256 + 1},
      {"colour_get_red", {256}, 0},
      {"colour_get_green", {256}, 1},
      {"colour_get_red", {-1}, 255},
      {"color_get_blue", {-1}, 255},
      {"make_colour_hsv", {255, 255, 255}, 0x0000FF},
      {"make_colour_hsv", {77, 0, 128}, 0x808080},
      {"make_color_hsv", {300, -5, 200}, 0xC8C8C8},  // clamped to 255 and 0 first
      {"make_colour_hsv", {85, 255, 255}, 0x00FF00},
      // A part that is no number is 0.
      {"make_colour_hsv", {0, 0, std::nan("")}, 0},
      {"make_colour_hsv", {std::nan(""), std::nan(""), std::nan("")}, 0},
      {"make_colour_hsv", {std::nan(""), 255, 255}, 0x0000FF},
      {"make_colour_hsv", {std::nan(""), 128, 255}, 0x007FFF},
      {"merge_colour", {0, 0xFFFFFF, 0.5}, 0x808080},
      {"merge_color", {0x0000FF, 0xFF0000, 0.25}, 0x4000BF},
      {"colour_get_value", {0x000080}, 128},
      {"colour_get_saturation", {0x808080}, 0},
      {"colour_get_hue", {0x00FF00}, 85},
      {"color_get_hue", {0xFF0000}, 170},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double a : c.args) args.emplace_back(a);
    // The first argument is printed to tell cases of one built-in apart, so a case needs at least
    // one argument.
    EXPECT_DOUBLE_EQ(Call(c.name, args), c.result) << c.name << " " << c.args[0];
  }
  EXPECT_EQ(Graphics_MakeColourRGB(256, 0, 0), 256);
  EXPECT_EQ(Graphics_ColourGetGreen(256), 1);
}

TEST_F(GraphicsBuiltinsTest, DrawSettings) {
  Do("draw_set_colour", {RValue(0x123456)});
  Do("draw_set_alpha", {RValue(0.5)});
  // The alpha is truncated to a byte, 0.5 * 255 = 127.5 to 127, and goes into the top byte of the
  // draw colour without touching the other three. Reading it back therefore gives 127 / 255, not
  // 0.5.
  EXPECT_EQ(g_DrawAlpha, 127u);
  EXPECT_EQ(g_DrawColour, 0x7F123456u);
  EXPECT_DOUBLE_EQ(Call("draw_get_alpha"), double(127.0f / 255.0f));
  EXPECT_EQ(Call("draw_get_color"), double(0x123456));
  // An alpha above 1 is clamped, so the top byte becomes 0xFF.
  Do("draw_set_alpha", {RValue(3)});
  EXPECT_EQ(g_DrawColour, 0xFF123456u);

  struct Precision {
    int given, kept;
  };
  // The precision is lowered to a multiple of 4 and kept within 4 to 64: 30 becomes 28, 2 becomes
  // 4 and 100 becomes 64.
  for (const Precision& p : {Precision{30, 28}, Precision{2, 4}, Precision{100, 64}}) {
    Do("draw_set_circle_precision", {RValue(p.given)});
    EXPECT_EQ(Call("draw_get_circle_precision"), p.kept) << p.given;
  }
  Do("draw_set_circle_precision", {RValue(24)});
  // With 24 steps to the circle each is 15 degrees, so entry 6 is the quarter turn, where the
  // cosine is 0 and the sine 1. This shows that the tables follow the new precision.
  EXPECT_NEAR(GR_Draw_CosTable()[6], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(GR_Draw_SinTable()[6], 1.0f);

  // The level is held between 0 and 1.
  Do("draw_set_swf_aa_level", {RValue(2)});
  EXPECT_EQ(Call("draw_get_swf_aa_level"), 1.0);
  Do("draw_set_swf_aa_level", {RValue(-1)});
  EXPECT_EQ(Call("draw_get_swf_aa_level"), 0.0);
  // The setter answers -1 even though the setting takes effect, as the getter shows.
  EXPECT_EQ(Call("draw_enable_skeleton_blendmodes", {RValue(true)}), -1.0);
  EXPECT_EQ(Call("draw_get_enable_skeleton_blendmodes"), 1.0);
  Do("draw_set_halign", {RValue(2)});
  EXPECT_EQ(Call("draw_get_halign"), 2.0);
}

TEST_F(GraphicsBuiltinsTest, QuadCornersNumberTheCornersWhenAsked) {
  const uint32_t* plain = GR_Colour_QuadCorners(0xFFFFFF, 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(plain[i], 0x7FFFFFFFu);
  Do("shader_enable_corner_id", {RValue(true)});
  const uint32_t* ids = GR_Colour_QuadCorners(0x123457, 1.0f);
  // The corner number replaces two colour bits: its low bit goes to bit 0 and its high bit to bit
  // 16. Corner 0 of 0x123457 thus loses bit 0 and becomes 0x123456, while corner 2 gains bit 16
  // and becomes 0x133456.
  EXPECT_EQ(ids[0], 0xFF123456u);
  EXPECT_EQ(ids[1], 0xFF123457u);
  EXPECT_EQ(ids[2], 0xFF133456u);
  EXPECT_EQ(ids[3], 0xFF133457u);
  const uint32_t* white = GR_Colour_QuadCorners(0xFFFFFF, 0.5f);
  // Both bits are cleared for corner 0 even in white, and both are set for corner 3, which leaves
  // white unchanged.
  EXPECT_EQ(white[0], 0x7FFEFFFEu);
  EXPECT_EQ(white[3], 0x7FFFFFFFu);
  // The switch is global; left on, it would alter the corner colours in later tests.
  Do("shader_enable_corner_id", {RValue(false)});
}

// The game's "@@SleepMargin" constant reaches the margin the display built-ins read.
TEST_F(GraphicsBuiltinsTest, OptionsSleepMarginIsReadBackByTheDisplayBuiltin) {
  const int margin = g_SleepMargin;
  // Registering the module fills the options hook called below.
  Sprite_RegisterModule();
  struct Case {
    int32_t constant;
    double read;
  };
  // This path raises a negative margin to 0, unlike the built-in setter, which stores it as given.
  for (const Case c : {Case{3, 3}, Case{25, 25}, Case{-4, 0}}) {
    ::Call(g_OptionsHooks.SetSleepMargin, c.constant);
    EXPECT_EQ(Call("display_get_sleep_margin"), c.read) << c.constant;
  }
  g_SleepMargin = margin;
}

TEST_F(GraphicsBuiltinsTest, DisplaySettings) {
  const int margin = g_SleepMargin;
  Do("display_set_sleep_margin", {RValue(-1)});
  // The margin is read back as an unsigned 32-bit number, so -1 appears as 2^32 - 1.
  EXPECT_EQ(Call("display_get_sleep_margin"), 4294967295.0);
  g_SleepMargin = margin;
  EXPECT_EQ(Call("display_get_timing_method"), 1.0);
  Do("display_set_timing_method", {RValue(0)});
  EXPECT_EQ(Call("display_get_timing_method"), 0.0);
  // Method 2 is not accepted and leaves the earlier choice of 0 in place.
  Do("display_set_timing_method", {RValue(2)});
  EXPECT_EQ(Call("display_get_timing_method"), 0.0);
  // Ends on method 1, the value the test found at its start.
  Do("display_set_timing_method", {RValue(1)});
  EXPECT_EQ(Call("display_get_timing_method"), 1.0);
  EXPECT_FALSE(g_SleepTimingChosen);
  EXPECT_EQ(Call("display_set_ui_visibility", {RValue(1)}), 0.0);
}

// A window module stand-in: two outputs side by side, and a record of what was asked.
struct FakeWindow {
  // Shared by the static callbacks, which have no object to write to; the test clears it before
  // installing them.
  static std::vector<std::string> calls;
  static int Outputs(WindowOutputRect* out, int max) {
    // The rectangles are left, top, right, bottom, so the second output is 1280 wide and starts
    // where the first ends.
    const WindowOutputRect rects[2] = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    const int n = std::min(max, 2);
    for (int i = 0; i < n; ++i) out[i] = rects[i];
    return n;
  }
  static void SetSize(int32_t w, int32_t h) {
    calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  static void SetPosition(int32_t x, int32_t y) {
    calls.push_back("position " + std::to_string(x) + "," + std::to_string(y));
  }
  static void SetColour(uint32_t c) { calls.push_back("colour " + std::to_string(c)); }
};
std::vector<std::string> FakeWindow::calls;

TEST_F(GraphicsBuiltinsTest, WindowBuiltinsGoThroughTheWindowTable) {
  FakeWindow::calls.clear();
  g_WindowOps.GetOutputs = FakeWindow::Outputs;
  g_WindowOps.SetSize = FakeWindow::SetSize;
  g_WindowOps.SetPosition = FakeWindow::SetPosition;
  g_WindowOps.SetColour = FakeWindow::SetColour;
  // A zero width drops the whole request, so no size entry may appear in the record.
  CallBuiltin("window_set_size", {RValue(0), RValue(100)});
  // One rectangle becomes two window calls, position first and then size.
  CallBuiltin("window_set_rectangle", {RValue(10), RValue(20), RValue(640), RValue(480)});
  // The window receives the colour with its top byte set to 0xFF.
  CallBuiltin("window_set_color", {RValue(0x123456)});
  // The fake leaves this entry unset, so the call must pass without leaving a record.
  CallBuiltin("window_set_stayontop", {RValue(true)});
  const std::vector<std::string> want = {"position 10,20", "size 640x480",
                                         "colour " + std::to_string(0xFF123456u)};
  EXPECT_EQ(FakeWindow::calls, want);

  struct Case {
    std::vector<double> rect;
    std::vector<double> expected;
  };
  // The result is flat, eight numbers per output: the visible part, then the output itself. For
  // the first rectangle the second output shows 1920 to 2000 across, and down to 1024 because that
  // output ends there.
  const std::vector<Case> cases = {
      // Across both outputs.
      {{100, 50, 2000, 1100},
       {100, 50, 1920, 1080, 0, 0, 1920, 1080, 1920, 50, 2000, 1024, 1920, 0, 3200, 1024}},
      // Off every output: four zeros and the output, per output.
      {{-500, -500, -10, -10}, {0, 0, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3200, 1024}},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double v : c.rect) args.emplace_back(v);
    RValue r = CallBuiltin("window_get_visible_rects", args);
    ASSERT_EQ(r.Kind(), uint32_t(KIND_ARRAY));
    ASSERT_EQ(Array_Length(r.arr), int32_t(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(Num(*Array_Entry(r.arr, int32_t(i))), c.expected[i]) << c.rect[0] << " #" << i;
  }

  // Null entries give an untouched window.
  g_WindowOps = WindowOps();
  EXPECT_EQ(Call("window_get_fullscreen"), 0.0);
  EXPECT_EQ(Call("window_get_visible"), 1.0);
  EXPECT_EQ(Call("window_get_showborder"), 0.0);
  // Without a window the caption is still kept, converted to text.
  CallBuiltin("window_set_caption", {RValue(7)});
  EXPECT_EQ(Str(CallBuiltin("window_get_caption", {})), "7");
}

TEST_F(GraphicsBuiltinsTest, WithoutAWindowModuleSizeAndModeRequestsStartTheResetCountdown) {
  // The sizes, the countdown and the back buffer are globals, so they are saved here and put back
  // at the end.
  const WindowSizes savedSizes = g_WindowSizes;
  const int32_t savedCountdown = DisplayResetCountdown;
  const int32_t savedW = g_BackBufferWidth, savedH = g_BackBufferHeight;
  g_WindowSizes = WindowSizes();
  g_BackBufferWidth = 160;
  g_BackBufferHeight = 120;
  struct Case {
    int countdownBefore, width, height;
    int countdownAfter, pendingWidth;
  };
  // Only a size that differs from the 160 x 120 back buffer starts the countdown at 10, and a
  // countdown already running keeps its value, whether 1 or 12. The pending size is recorded even
  // when it equals the back buffer; a zero width changes nothing.
  for (const Case& c :
       {Case{0, 160, 120, 0, 160}, Case{0, 320, 240, 10, 320}, Case{1, 320, 240, 1, 320},
        Case{12, 320, 240, 12, 320}, Case{0, 0, 240, 0, -1}}) {
    // No accepted request stores -1, so finding it afterwards means the call left the field alone.
    g_WindowSizes.pendingWidth = -1;
    DisplayResetCountdown = c.countdownBefore;
    CallBuiltin("window_set_size", {RValue(c.width), RValue(c.height)});
    EXPECT_EQ(DisplayResetCountdown, c.countdownAfter) << c.width << " " << c.countdownBefore;
    EXPECT_EQ(g_WindowSizes.pendingWidth, c.pendingWidth) << c.width;
  }
  DisplayResetCountdown = 0;
  CallBuiltin("window_set_fullscreen", {RValue(true)});
  EXPECT_EQ(Call("window_get_fullscreen"), 1.0);
  // Going fullscreen remembers the windowed width, 160, and starts the same countdown.
  EXPECT_EQ(g_WindowSizes.savedWidth, 160);
  EXPECT_EQ(DisplayResetCountdown, 10);
  EXPECT_EQ(Call("window_get_width"), 160.0);
  g_WindowSizes = savedSizes;
  DisplayResetCountdown = savedCountdown;
  g_BackBufferWidth = savedW;
  g_BackBufferHeight = savedH;
}

TEST_F(GraphicsBuiltinsTest, EveryRegisteredNameResolvesAndSpellingsShareTheirRoutine) {
  // Registering again places a complete set of records between the two counts, which can be walked
  // whatever was registered earlier.
  const int before = Code_Function_GetCount();
  Graphics_RegisterBuiltins();
  const int after = Code_Function_GetCount();
  ASSERT_GT(after - before, 140);
  std::map<std::string, TBuiltinRoutine> routines;
  for (int i = before; i < after; ++i) {
    BuiltinFunctionRecord* record = Code_Function_GetRecord(i);
    ASSERT_NE(record, nullptr);
    int index = -1;
    // Just the success of the search is checked, since the same name may also have an earlier
    // record.
    EXPECT_TRUE(Code_Function_Find(record->name, &index)) << record->name;
    EXPECT_GE(record->argumentCount, 0) << record->name;
    routines[record->name] = record->routine;
  }
  for (const auto& [name, routine] : routines) {
    const size_t at = name.find("colour");
    if (at == std::string::npos) continue;
    // Replaces the six letters of the first "colour", so draw_set_colour looks for draw_set_color.
    const std::string other = name.substr(0, at) + "color" + name.substr(at + 6);
    // Must come before the lookup below, because operator[] would add an empty entry for a missing
    // name.
    ASSERT_TRUE(routines.count(other)) << other;
    EXPECT_EQ(routines[other], routine) << name;
  }
}

}  // namespace
}  // namespace kvtest
