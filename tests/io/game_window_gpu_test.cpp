// The game window made from the header's size on SDL's offscreen driver.
#include <gtest/gtest.h>

#include <cstdlib>

#include "assets/game_header.h"
#include "gfx/d3d_globals.h"
#include "io/game_window.h"
#include "platform/window/display.h"
#include "platform/window/video.h"
#include "platform/window/window.h"

namespace {

// Creates the game window through SDL and checks its caption, visibility, client size and size
// globals, including a request wider than the desktop. The fixture measures the desktop and copies
// the global header before each test. Afterwards it destroys the window and puts the header back,
// so one test's caption and flags do not reach the next.
class GameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a driver already named in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_TRUE(PlatformVideo_Init());
    screen_ = PlatformDisplay_DesktopSize(0);
    PlatformVideo_Shutdown();
    saved_ = g_GameHeader;
  }
  void TearDown() override {
    Window_Destroy();
    g_GameHeader = saved_;
  }
  WindowSize screen_;
  GameHeader saved_;
};

TEST_F(GameWindowTest, HiddenWindowWithTheDisplayNameAsCaption) {
  g_GameHeader.displayName = "Potion Test";
  g_GameHeader.flags = 0;
  ASSERT_TRUE(Window_Create(320, 200));
  ASSERT_NE(g_GameWindow, nullptr);
  EXPECT_EQ(g_GameWindow->Caption(), "Potion Test");
  EXPECT_FALSE(g_GameWindow->IsVisible());
  EXPECT_EQ(g_GameWindow->ClientSize(), (WindowSize{320, 200}));
  EXPECT_EQ(g_DisplayWidth, 320);
  EXPECT_EQ(g_DisplayHeight, 200);
  Window_Destroy();
  EXPECT_EQ(g_GameWindow, nullptr);
}

TEST_F(GameWindowTest, WiderThanTheScreenIsCutToItKeepingTheAspectWhenAsked) {
  ASSERT_GT(screen_.width, 0);
  const int wide = screen_.width * 2;
  struct Case {
    uint32_t flags;
    // The request is twice the screen width, a ratio of 0.5, so flag 0x10 turns height 100 into
    // 50, while flags 0 leaves it at 100.
    int wantHeight;
  } cases[] = {{0, 100}, {0x10, int(float(screen_.width) / float(wide) * 100.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    g_GameHeader.flags = c.flags;
    ASSERT_TRUE(Window_Create(wide, 100));
    EXPECT_EQ(g_WindowDrawingWidth, screen_.width);
    EXPECT_EQ(g_WindowDrawingHeight, c.wantHeight);
    // The recorded width stays as requested even though the drawing width is cut.
    EXPECT_EQ(g_WindowRecordedWidth, wide);
    Window_Destroy();
  }
}

}  // namespace
