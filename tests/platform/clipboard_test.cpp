// The clipboard over SDL: nothing without the video layer, round trips with it.
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/video.h"

namespace {

TEST(Clipboard, NeedsTheVideoLayerAndRoundTripsUtf8) {
  ASSERT_FALSE(Clipboard_SetText("before"));
  EXPECT_FALSE(Clipboard_HasText());
  EXPECT_EQ(Clipboard_GetText(), "");

  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_TRUE(PlatformVideo_Init());
  EXPECT_TRUE(Clipboard_SetText("potion \xC3\xA9lixir"));
  EXPECT_TRUE(Clipboard_HasText());
  EXPECT_EQ(Clipboard_GetText(), "potion \xC3\xA9lixir");
  EXPECT_TRUE(Clipboard_SetText(""));
  EXPECT_FALSE(Clipboard_HasText());
  PlatformVideo_Shutdown();
}

}  // namespace
