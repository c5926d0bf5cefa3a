// The system queries: language and region from the locale, the system-information map
// with the machine identifier, the configuration name, the network test, the timer and
// the release-mode switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "assets/game_header.h"
#include "data/data_hooks.h"
#include "io/platform_family.h"
#include "platform_fixture.h"
#include "run/runner_state.h"
#include "support/builtin_call.h"

namespace kvtest {
namespace {

class PlatformSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsurePlatformFamily(); }
};

// Uses no fixture because the locale functions are called directly, without going through the
// registry.
TEST(PlatformLocaleTest, LanguageAndRegionOfLocales) {
  struct Case {
    const char* locale;
    const char* language;
    const char* region;
  };
  // The language is what precedes "_" and the region what follows it, up to "." or "@":
  // "en_GB.UTF-8@euro" gives "en" and "GB". Without a territory the region is empty. "C", "POSIX"
  // and the empty locale count as English, while an unknown language gives "--" and still keeps
  // its region, as "xx_YY" shows.
  const std::vector<Case> cases = {
      {"da_DK.UTF-8", "da", "DK"},
      {"cs_CZ", "cs", "CZ"},
      {"fa_IR.UTF-8", "--", "IR"},    // the table has no row for Persian
      {"hsb_DE.UTF-8", "dsb", "DE"},  // shares its identifier with a row found first
      {"km_KH", "kh", "KH"},          // the table's own code for Khmer
      {"en_GB.UTF-8@euro", "en", "GB"},
      {"pt_BR", "pt", "BR"},
      {"ca_ES@valencia", "ca", "ES"},
      {"de", "de", ""},
      {"C", "en", ""},
      {"POSIX", "en", ""},
      {"C.UTF-8", "en", ""},
      {"", "en", ""},
      {"xx_YY", "--", "YY"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Platform_LanguageOfLocale(c.locale), c.language) << c.locale;
    char region[10];
    Platform_RegionOfLocale(c.locale, region, int32_t(sizeof(region)));
    EXPECT_STREQ(region, c.region) << c.locale;
  }
  // A territory longer than the buffer is cut, never overrun.
  char small[3];
  // Three bytes hold "AB" and the terminating NUL, so the remaining four letters are dropped.
  Platform_RegionOfLocale("aa_ABCDEF", small, 3);
  EXPECT_STREQ(small, "AB");
}

TEST_F(PlatformSystemTest, LanguageBuiltinsReadTheEnvironment) {
  const char* saved = std::getenv("LC_ALL");
  // The value is copied before setenv runs, because the pointer from getenv may not survive a
  // change to the environment.
  const std::string keep = saved ? saved : "";
  // LC_ALL overrides LANG and the individual LC_ variables, so the result does not depend on how
  // the machine is set up.
  setenv("LC_ALL", "da_DK.UTF-8", 1);
  EXPECT_EQ(Str(CallBuiltin("os_get_language", {})), "da");
  EXPECT_EQ(Str(CallBuiltin("os_get_region", {})), "DK");
  // An unset variable and an empty one both leave an empty copy; the original pointer tells them
  // apart, so the environment returns to its exact former state.
  if (saved)
    setenv("LC_ALL", keep.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST_F(PlatformSystemTest, InfoMapCarriesTheMachineIdentifier) {
  // The installed hook is kept because the loop replaces it for each row and the end of the test
  // puts it back.
  auto* const reader = Ds_MachineIdHook;
  struct Case {
    bool (*hook)(char*, int32_t);
    const char* udid;
  };
  // A missing hook and a hook that reports failure must look the same to the game: both give "NOT
  // SUPPORTED" under "udid".
  const std::vector<Case> cases = {
      {nullptr, "NOT SUPPORTED"},
      {[](char*, int32_t) { return false; }, "NOT SUPPORTED"},
      {[](char* out, int32_t size) {
         std::snprintf(out, size_t(size), "%s", "0123abcd");
         return true;
       },
       "0123abcd"},
  };
  for (const Case& c : cases) {
    Ds_MachineIdHook = c.hook;
    // The call returns the index of a map that the test then has to destroy, which it does at the
    // end of each pass after the last entry is read.
    const int32_t map = int32_t(Num(CallBuiltin("os_get_info", {})));
    const RValue* udid = MapEntry(map, "udid");
    ASSERT_NE(udid, nullptr);
    EXPECT_EQ(Str(*udid), c.udid);
    ASSERT_NE(MapEntry(map, "is64bit"), nullptr);
    EXPECT_EQ(Num(*MapEntry(map, "is64bit")), 1);
    for (const char* key :
         {"video_adapter_description", "video_adapter_vendorid",
          "video_adapter_dedicatedvideomemory", "video_d3d11_device", "video_d3d11_swapchain"})
      EXPECT_NE(MapEntry(map, key), nullptr) << key;
    // Only the kind is checked, since the pointer's value is no fixed answer.
    EXPECT_EQ(MapEntry(map, "video_d3d11_device")->Kind(), KIND_PTR);
    DsMap_DestroyIndex(map);
  }
  Ds_MachineIdHook = reader;
}

TEST_F(PlatformSystemTest, ConfigurationNetworkTimerAndReleaseMode) {
  // The configuration name lives in the global game header, so it is saved here and put back once
  // both spellings of the builtin have been read.
  const std::string saved = g_GameHeader.configName;
  g_GameHeader.configName = "";
  EXPECT_EQ(Str(CallBuiltin("os_get_config", {})), "Default");
  g_GameHeader.configName = "Demo";
  EXPECT_EQ(Str(CallBuiltin("Vexo_GetConfig", {})), "Demo");
  g_GameHeader.configName = saved;

  // The argument is optional. The two answers are compared with each other, as the real state of
  // the network differs between machines.
  EXPECT_EQ(Num(CallBuiltin("os_is_network_connected", {RValue(0.0)})),
            Num(CallBuiltin("os_is_network_connected", {})));

  const double t0 = Num(CallBuiltin("get_timer", {}));
  const double t1 = Num(CallBuiltin("Vexo_GetTimer", {}));
  // Equality is allowed because two calls in quick succession may read the same time.
  EXPECT_GE(t1, t0);

  // The number becomes a switch at one half: 0.5 turns release mode on and 0.49 turns it off. The
  // second call also leaves the flag false for later tests.
  CallBuiltin("kvl_release_mode", {RValue(0.5)});
  EXPECT_TRUE(g_ReleaseMode);
  CallBuiltin("kvl_release_mode", {RValue(0.49)});
  EXPECT_FALSE(g_ReleaseMode);
}

}  // namespace
}  // namespace kvtest
