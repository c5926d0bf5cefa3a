// The window operations on a real window of SDL's offscreen driver: the start cursor, the
// icon, the caption, positions and the limits the window layer is given.
#include <gtest/gtest.h>

#include <cstdlib>

#include "assets/game_header.h"
#include "assets/options.h"
#include "gfx/d3d_globals.h"
#include "io/game_window.h"
#include "io/window_state.h"
#include "platform/window/cursor.h"
#include "platform/window/window.h"

namespace {

class WindowOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    saved_ = g_GameHeader;
    savedSizes_ = g_WindowSizes;
    g_WindowSizes = WindowSizes{};
    Options_SetDefaults();
    WindowState_Reset();
  }
  // The window goes first, while the header and sizes it was made with are still in place.
  void TearDown() override {
    Window_Destroy();
    g_GameHeader = saved_;
    g_WindowSizes = savedSizes_;
    WindowState_Reset();
  }
  GameHeader saved_;
  WindowSizes savedSizes_;
};

// The cursor shows only when header bit 0x20 and the option are both set. With either one missing
// the cursor is -1 and hidden.
TEST_F(WindowOpsTest, TheStartCursorFollowsTheHeaderFlagAndTheOption) {
  struct Case {
    uint32_t flags;
    bool option;
    int32_t cursor;
    bool visible;
  } cases[] = {{0x20, true, 0, true}, {0x00, true, -1, false}, {0x20, false, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.option);
    g_GameHeader.flags = c.flags;
    g_Options.option[kOptionShowCursor] = c.option;
    // The window is made anew for each case, after the flag and option are set, because creation
    // is what applies them.
    ASSERT_TRUE(Window_Create(200, 100));
    EXPECT_EQ(Window_GetCursor(), c.cursor);
    EXPECT_EQ(PlatformCursor_IsVisible(), c.visible);
    EXPECT_TRUE(g_WindowState.hasIcon);
    Window_Destroy();
  }
}

TEST_F(WindowOpsTest, CaptionPositionAndLimitsReachTheWindow) {
  g_GameHeader.flags = 0x40;  // resizable
  g_GameHeader.displayName = "Cauldron";
  ASSERT_TRUE(Window_Create(320, 240));
  EXPECT_STREQ(Window_GetCaption(), "Cauldron");
  Window_SetCaption("Antidote");
  EXPECT_EQ(g_GameWindow->Caption(), "Antidote");

  Window_SetPosition(120, 80);
  EXPECT_EQ(Window_GetX(), 120);
  EXPECT_EQ(Window_GetY(), 80);
  // The request for (10, 10) is dropped, not kept for later: x still reads 120.
  g_WindowSizes.fullscreenRequested = true;  // ignored while full screen is wanted
  Window_SetPosition(10, 10);
  EXPECT_EQ(Window_GetX(), 120);
  g_WindowSizes.fullscreenRequested = false;

  // One limit is set on each axis, and each reaches the window layer. The 320 x 240 client already
  // lies within both, since 200 < 320 and 240 < 500, so its size must not change.
  Window_SetMinWidth(200);
  Window_SetMaxHeight(500);
  const WindowSizeLimits limits = g_GameWindow->SizeLimits();
  EXPECT_EQ(limits.min_width, 200);
  EXPECT_EQ(limits.max_height, 500);
  EXPECT_EQ(Window_GetClientWidth(), 320);
  EXPECT_EQ(Window_GetClientHeight(), 240);
  EXPECT_EQ(Window_GetWidth(), 320);
}

}  // namespace
