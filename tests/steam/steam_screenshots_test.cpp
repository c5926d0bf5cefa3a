// Steam screenshots: one answer per run of requests, files from the save area before the
// bundle, handles as positive numbers.
#include "steam_fixture.h"

namespace {

using kvtest::CallBuiltin;
using kvtest::Num;
using steamtest::SteamTest;

TEST_F(SteamTest, SeveralRequestsBeforeAQueryCountOnce) {
  Start();
  EXPECT_EQ(Num(CallBuiltin("steam_is_screenshot_requested", {})), 0);
  // Two requests arrive in the same frame but leave one mark, not a count. The first query answers
  // 1 and clears it, so the second answers 0.
  state->Queue(2302, ScreenshotRequested_t{});
  state->Queue(2302, ScreenshotRequested_t{});
  Frame();
  EXPECT_EQ(Num(CallBuiltin("steam_is_screenshot_requested", {})), 1);
  EXPECT_EQ(Num(CallBuiltin("steam_is_screenshot_requested", {})), 0);
}

TEST_F(SteamTest, AScreenshotFileComesFromTheSaveAreaFirst) {
  Start();
  // Both places hold a file of this name, so the path passed to the client shows which was chosen.
  WriteFile(root / "save" / "shot.png", "save");
  WriteFile(root / "bundle" / "shot.png", "bundle");
  WriteFile(root / "bundle" / "only.png", "bundle");
  // The handle lies above 2147483647 and would turn negative if it passed through a signed 32-bit
  // number. The width 640.7 is cut to 640.
  state->nextScreenshot = 3000000000u;
  EXPECT_EQ(
      Num(CallBuiltin("steam_send_screenshot", {RValue("shot.png"), RValue(640.7), RValue(480)})),
      3000000000.0);
  ASSERT_FALSE(state->calls.empty());
  EXPECT_EQ(state->calls.back(),
            "AddScreenshotToLibrary:" + (root / "save" / "shot.png").string() + ":640x480");
  // This file is missing from the save area, so the search falls back to the bundle.
  CallBuiltin("steam_send_screenshot", {RValue("only.png"), RValue(1), RValue(2)});
  EXPECT_EQ(state->calls.back(),
            "AddScreenshotToLibrary:" + (root / "bundle" / "only.png").string() + ":1x2");
}

TEST_F(SteamTest, AMissingScreenshotFileAnswersMinusOne) {
  Start();
  // An unchanged call count proves that the client was not asked to add a file that does not
  // exist.
  const size_t calls = state->calls.size();
  EXPECT_EQ(Num(CallBuiltin("steam_send_screenshot", {RValue("gone.png"), RValue(1), RValue(1)})),
            -1);
  EXPECT_TRUE(debug.Has("steam_send_screenshot: failed to find file gone.png\n"));
  EXPECT_EQ(state->calls.size(), calls);
}

}  // namespace
