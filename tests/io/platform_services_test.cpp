// The answers for services this platform lacks: ad slots, analytics pairs, phone-tile
// argument checks, and the full-screen screens that succeed without showing anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/platform_family.h"
#include "platform_fixture.h"
#include "support/builtin_call.h"

namespace kvtest {
namespace {

using ::testing::HasSubstr;

// The captured console text is cleared after the family is registered, so anything printed during
// registration cannot reach a test's first comparison.
class PlatformServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsurePlatformFamily();
    lines_.Clear();
  }
  ConsoleLines lines_;
};

TEST_F(PlatformServicesTest, ArgumentChecksAndTheirLines) {
  // A raised error and a console line are separate outcomes, and a row states both. Ten images for
  // winphone_tile_cycle_images produce the two together.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;  // "" none
    const char* line;   // what the debug console gets
  };
  const char* kPhone = "Windows Phone functionality not supported on this platform\n";
  // The advertising rows fix the slot range at 0 to 4: 4 passes, while 5 and -1 fail. For ads_move
  // the slot is the third argument. For analytics_event_ext the pairs start after the event name:
  // "k", 1.0 is a valid pair, a single leftover "odd" is accepted, and 1.0, "k" fails because the
  // order is reversed.
  const std::vector<Case> cases = {
      {"ads_get_display_width", {4.0}, "", ""},
      {"ads_get_display_width", {5.0}, "Illegal advertising slot number", ""},
      {"ads_get_display_width", {-1.0}, "Illegal advertising slot number", ""},
      {"ads_disable", {7.0}, "Illegal advertising slot number", ""},
      {"ads_move", {1.0, 2.0, 5.0}, "Illegal advertising slot number", ""},
      {"ads_move", {1.0, 2.0, 0.0}, "", ""},
      {"Vexo_DisableAds", {}, "", ""},
      {"analytics_event_ext", {RValue("e"), RValue("k"), 1.0, RValue("odd")}, "", ""},
      {"analytics_event_ext",
       {RValue("e"), 1.0, RValue("k")},
       "malformed analytics parameter must be string, number pair",
       ""},
      {"analytics_event_ext", {RValue("e")}, "", ""},
      {"winphone_tile_title", {RValue("t")}, "", kPhone},
      {"winphone_tile_title", {3.0}, "", "incorrect arguments to winphone_tile_title( title )\n"},
      {"winphone_tile_small_background_image",
       {3.0},
       "",
       "incorrect arguments to winphone_tile_small_background_image( filename )\n"},
      {"winphone_tile_cycle_images", {RValue("a"), RValue("b")}, "", kPhone},
      {"winphone_tile_cycle_images", std::vector<RValue>(10, RValue("f")), "Illegal argument count",
       "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to "
       "filename9 )\n"},
      {"winphone_tile_count", {1.0}, "", kPhone},
      {"win8_share_url", {1.0, 2.0, 3.0}, "", "Windows8 functionality not supported\n"},
      {"uwp_secondarytile_badge_clear", {1.0}, "", "Windows UWP functionality not supported\n"},
      {"push_local_notification",
       {1.0, 2.0, RValue("a"), RValue("b")},
       "",
       "Push notification functionality not supported on this platform\n"},
  };
  for (const Case& c : cases) {
    // Clearing for each row keeps one row's line out of the next row's exact comparison.
    lines_.Clear();
    const std::string error = ErrorOf([&] { CallBuiltin(c.name, c.args); });
    // The empty case needs its own branch because an empty string is a substring of any text, so
    // HasSubstr would accept an unexpected error.
    if (*c.error)
      EXPECT_THAT(error, HasSubstr(c.error)) << c.name;
    else
      EXPECT_EQ(error, "") << c.name;
    // Compared whole, so an additional line fails as well as a missing one.
    EXPECT_EQ(lines_.text(), c.line) << c.name;
  }
  // A wrong argument type is reported on the console only; the call still answers 0.
  EXPECT_EQ(Num(CallBuiltin("winphone_tile_title", {3.0})), 0);
}

// True is expected for names that the test never creates, and the one console check at the end
// covers the three screens and the push tick together.
TEST_F(PlatformServicesTest, FullScreenScreensSucceedAndPushTickIsEmpty) {
  EXPECT_TRUE(Platform_ShowImage("missing.png", 0));
  EXPECT_TRUE(Platform_ShowVideo("missing.mp4", 1));
  EXPECT_TRUE(Platform_ShowText("missing.txt", 0));
  Push_Tick();
  EXPECT_EQ(lines_.text(), "");
}

}  // namespace
}  // namespace kvtest
