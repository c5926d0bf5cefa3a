// The window's record and its requests: sizes and modes wait for the display reset's
// countdown; cursor, caption and colour are kept at once.
#include <gtest/gtest.h>

#include "assets/options.h"
#include "gfx/d3d_globals.h"
#include "gfx/view_mapping_hooks.h"
#include "io/game_window.h"
#include "io/io_module.h"
#include "io/window_state.h"
#include "run/frame_hooks.h"
#include "run/global_variables.h"
#include "run/main_loop.h"
#include "run/pass_hooks.h"
#include "sprite/window_ops.h"

namespace {

// Each test starts with the window state reset, default options, an emptied size record, a 640x480
// back buffer and no countdown running. TearDown puts the saved globals back, so a test may write
// them freely.
class WindowStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowState_Reset();
    Options_SetDefaults();
    savedSizes_ = g_WindowSizes;
    g_WindowSizes = WindowSizes{};
    savedW_ = g_BackBufferWidth;
    savedH_ = g_BackBufferHeight;
    // The tests lean on this size: a request for 640x480 counts as no change, and going full
    // screen saves 640 and 480.
    g_BackBufferWidth = 640;
    g_BackBufferHeight = 480;
    DisplayResetCountdown = 0;
  }
  void TearDown() override {
    g_WindowSizes = savedSizes_;
    g_BackBufferWidth = savedW_;
    g_BackBufferHeight = savedH_;
    DisplayResetCountdown = 0;
    WindowState_Reset();
  }
  WindowSizes savedSizes_;
  int32_t savedW_ = 0, savedH_ = 0;
};

TEST_F(WindowStateTest, SizeRequestsAndTheCountdown) {
  // An expected pendingWidth of -1 means the request was refused and the record left alone. A new
  // size sets the countdown to 10, so 3 becomes 10, but 1 stays 1 and 15 stays 15.
  struct Case {
    const char* what;
    int32_t w, h;
    int32_t countdownBefore;
    bool fullscreen;
    int32_t pendingWidth, countdownAfter;
  } cases[] = {
      {"a new size", 800, 600, 0, false, 800, 10},
      {"the client size", 640, 480, 0, false, 640, 0},
      {"zero width", 0, 5, 0, false, -1, 0},
      {"negative height", 5, -1, 0, false, -1, 0},
      {"countdown restarted", 800, 600, 3, false, 800, 10},
      {"a reset due this tick stays due", 800, 600, 1, false, 800, 1},
      {"a longer countdown is left", 800, 600, 15, false, 800, 15},
      {"full screen records only", 800, 600, 0, true, 800, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, since a width accepted by the case before would otherwise still stand
    // when a refused request is checked.
    g_WindowSizes.pendingWidth = g_WindowSizes.pendingHeight = -1;
    // Written directly because Window_SetFullscreen would start a countdown of its own and spoil
    // the expected values.
    g_WindowSizes.fullscreenRequested = c.fullscreen;
    DisplayResetCountdown = c.countdownBefore;
    Window_SetSize(c.w, c.h);
    EXPECT_EQ(g_WindowSizes.pendingWidth, c.pendingWidth);
    EXPECT_EQ(DisplayResetCountdown, c.countdownAfter);
  }
}

TEST_F(WindowStateTest, FullScreenSwitchesStartOneResetAndKeepTheLastMode) {
  Window_SetFullscreen(true);
  EXPECT_EQ(DisplayResetCountdown, 10);
  EXPECT_EQ(g_WindowSizes.savedWidth, 640);
  EXPECT_EQ(g_WindowSizes.savedHeight, 480);
  // Six differs from both 0 and 10, so a restart or a cancelled countdown would show in the next
  // check.
  DisplayResetCountdown = 6;
  Window_SetFullscreen(true);  // already wanted: nothing restarts
  EXPECT_EQ(DisplayResetCountdown, 6);
  // This does change the wanted mode, so the countdown goes from 6 back up to 10.
  Window_SetFullscreen(false);
  EXPECT_FALSE(Window_IsFullscreen());
  EXPECT_EQ(DisplayResetCountdown, 10);
}

TEST_F(WindowStateTest, RectangleMarksTheSizeAsTheUsers) {
  Window_SetRectangle(10, 20, 300, 200);
  EXPECT_EQ(g_WindowSizes.pendingWidth, 300);
  EXPECT_TRUE(g_WindowSizes.keepPosition);
}

TEST_F(WindowStateTest, CursorConstantsPickTheirTableEntry) {
  // Several constants share a shape, such as -12 and -21 for the hand, so a constant cannot be
  // worked out from its shape. Where mapped is false the shape is not compared.
  struct Case {
    int32_t cr;
    bool mapped;
    CursorShape shape;
  } cases[] = {
      {0, true, CursorShape::kArrow},     {-1, true, CursorShape::kNone},
      {-2, true, CursorShape::kArrow},    {-3, true, CursorShape::kCross},
      {-4, true, CursorShape::kBeam},     {-5, true, CursorShape::kNone},
      {-6, true, CursorShape::kSizeNeSw}, {-9, true, CursorShape::kSizeWe},
      {-10, true, CursorShape::kUpArrow}, {-11, true, CursorShape::kWait},
      {-12, true, CursorShape::kHand},    {-13, true, CursorShape::kNo},
      {-18, true, CursorShape::kNo},      {-19, true, CursorShape::kAppStarting},
      {-20, true, CursorShape::kHelp},    {-21, true, CursorShape::kHand},
      {-22, true, CursorShape::kSizeAll}, {-23, false, CursorShape::kArrow},
      {1, false, CursorShape::kArrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cr);
    CursorShape shape = CursorShape::kArrow;
    EXPECT_EQ(Window_CursorForConstant(c.cr, &shape), c.mapped);
    if (c.mapped) {
      EXPECT_EQ(shape, c.shape);
    }
  }
  // The sweep also passes through the constants absent from the table above, -7, -8 and -14 to
  // -17, and shows that none of them gives the help shape.
  int helpCount = 0;
  for (int32_t cr = -22; cr <= 0; ++cr) {
    // Left unset on purpose: it is read only after the lookup has returned true.
    CursorShape shape;
    if (Window_CursorForConstant(cr, &shape) && shape == CursorShape::kHelp) ++helpCount;
  }
  EXPECT_EQ(helpCount, 1);
}

TEST_F(WindowStateTest, SetCursorRecordsTheConstantAndShowsItOnlyWithTheOption) {
  Window_SetCursor(-20);
  EXPECT_EQ(Window_GetCursor(), -20);
  EXPECT_EQ(g_WindowState.currentCursor, CursorShape::kHelp);
  // Moves the shape away from kHelp, so the unmapped -40 that follows has a known shape, kNone, to
  // leave in place.
  Window_SetCursor(-5);
  EXPECT_EQ(g_WindowState.currentCursor, CursorShape::kNone);
  Window_SetCursor(-40);  // recorded, nothing else changes
  EXPECT_EQ(Window_GetCursor(), -40);
  EXPECT_EQ(g_WindowState.currentCursor, CursorShape::kNone);

  // With the option on, -3 would give kCross. The constant is still recorded, but the shape stays
  // kNone.
  g_Options.option[kOptionShowCursor] = false;
  Window_SetCursor(-3);
  EXPECT_EQ(Window_GetCursor(), -3);
  EXPECT_EQ(g_WindowState.currentCursor, CursorShape::kNone);
}

TEST_F(WindowStateTest, ColourCaptionAndLimitsAreKept) {
  // The top byte is dropped on reading and replaced by 0xFF in the record: 0x12FF0000 reads back
  // as 0xFF0000 and is stored as 0xFFFF0000.
  Window_SetColour(0x12FF0000u);
  EXPECT_EQ(Window_GetColour(), 0xFF0000u);
  EXPECT_EQ(g_WindowState.colour, 0xFFFF0000u);
  Window_SetCaption("Brew");
  EXPECT_STREQ(Window_GetCaption(), "Brew");
  Window_SetCaption(nullptr);
  EXPECT_STREQ(Window_GetCaption(), "");
  // Only these two limits are set, so maxWidth must still hold -1, its value after the reset.
  Window_SetMinWidth(100);
  Window_SetMaxHeight(900);
  EXPECT_EQ(g_WindowState.minWidth, 100);
  EXPECT_EQ(g_WindowState.maxHeight, 900);
  EXPECT_EQ(g_WindowState.maxWidth, -1);
}

TEST_F(WindowStateTest, WithoutAWindowQueriesAnswerZero) {
  // A precondition of the test: the zeros below are the answers for a missing window. The last
  // three calls have no result to check and need only return.
  ASSERT_EQ(g_GameWindow, nullptr);
  EXPECT_EQ(Window_GetClientWidth(), 0);
  EXPECT_EQ(Window_GetX(), 0);
  EXPECT_FALSE(Window_HasFocus());
  Window_SetPosition(5, 5);  // nothing to move
  Window_Center();
  Window_SetMousePos(1, 1);
}

}  // namespace

namespace {

// A global because the lambda that reads it captures nothing. The test can thus choose the width
// after the hook is installed.
int32_t g_fakeResetWidth = 0;

TEST(WindowRegistrationTest, TheDisplayResetLeavesTheWindowSizeItApplied) {
  const FrameHooks savedFrame = g_FrameHooks;
  const int32_t savedW = g_BackBufferWidth, savedH = g_BackBufferHeight;
  const int32_t recordedW = g_WindowRecordedWidth, recordedH = g_WindowRecordedHeight;
  // Emptied so that the IOUpdate hook checked below can only have come from the registration.
  g_FrameHooks = FrameHooks{};
  g_FrameHooks.ResetDisplay = [] {
    g_BackBufferWidth = g_fakeResetWidth;
    g_BackBufferHeight = 300;
  };
  // The fake reset must be in place before this call, because registration wraps whatever
  // ResetDisplay holds at that moment.
  Io_RegisterModule();
  Io_RegisterModule();  // registering again wraps the reset once
  g_fakeResetWidth = 400;
  // Runs the wrapper and, through it, the fake, which makes the back buffer 400x300. The window
  // must then report that size.
  g_FrameHooks.ResetDisplay();
  EXPECT_EQ(Window_GetWidth(), 400);
  EXPECT_EQ(Window_GetHeight(), 300);
  EXPECT_NE(g_FrameHooks.IOUpdate, nullptr);
  EXPECT_NE(g_PassHooks.PerformEnterLeave, nullptr);
  EXPECT_NE(g_GlobalVariableHooks.GetKeyboardString, nullptr);
  EXPECT_NE(g_WindowOps.SetSize, nullptr);
  EXPECT_NE(g_ViewMappingHooks.Set, nullptr);
  g_FrameHooks = savedFrame;
  g_BackBufferWidth = savedW;
  g_BackBufferHeight = savedH;
  g_WindowRecordedWidth = recordedW;
  g_WindowRecordedHeight = recordedH;
}

}  // namespace
