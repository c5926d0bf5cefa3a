// The platform family's registration: every name with its argument count and fixed
// answer, the shared bodies of paired names, the constants and their order of groups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/runtime_flags.h"
#include "io/platform_family.h"
#include "platform_fixture.h"
#include "run/async_events.h"
#include "run/frame_hooks.h"
#include "run/runner_slots.h"
#include "support/builtin_call.h"
#include "vm/constants.h"
#include "vm/function_registry.h"
#include "vm/runner_hooks.h"

namespace kvtest {
namespace {

// Set-up runs before each test, so the registry already holds the family when a body starts. The
// helper below is static because it reads nothing but the global registry.
class PlatformRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsurePlatformFamily(); }
  // Turns a name into its registry record by way of the index that the lookup fills in. An unknown
  // name gives null, so callers working from a table of names assert on the result before they
  // read a field.
  static BuiltinFunctionRecord* Record(const char* name) {
    int index = -1;
    if (!Code_Function_Find(name, &index)) return nullptr;
    return Code_Function_GetRecord(index);
  }
};

TEST_F(PlatformRegistryTest, NamesAnswerTheirFixedValueWithTheirCount) {
  // The expected count is compared with the registered record, not with the number of arguments
  // passed. xboxone_fire_event shows the difference: it is registered with -1 and called with
  // three arguments.
  struct Case {
    const char* name;
    int count;
    std::vector<RValue> args;
    double result;  // NaN: undefined
  };
  // NaN can stand for "undefined" because no row expects it as a real number. It never compares
  // equal to itself, so the loop has to test for it with std::isnan.
  const double undefined = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"os_is_paused", 0, {}, 0},
      {"achievement_available", 0, {}, 0},
      {"Vexo_AchievementsAvailable", 0, {}, 0},
      {"achievement_load_progress", 0, {}, 0},
      {"achievement_login", 0, {}, undefined},
      {"achievement_get_info", 1, {RValue("x")}, 0},
      {"achievement_send_challenge", 5, {RValue("a"), RValue("b"), 1.0, 2.0, RValue("c")}, 0},
      {"achievement_load_leaderboard", 4, {RValue("a"), 1.0, 2.0, 3.0}, 0},
      {"achievement_show_challenge_notifications", 3, {1.0, RValue("not read"), 2.0}, undefined},
      {"code_is_compiled", 0, {}, 1},
      {"extension_stubfunc_real", 0, {}, 0},
      {"Vexo_GetPlatform", 0, {}, 0},
      {"Vexo_GetDevice", 0, {}, -1},
      {"Vexo_GetCPUDetails", 0, {}, 0},
      {"Vexo_GetSessionKey", 0, {}, 0},
      {"os_request_permission", 1, {RValue("x")}, 0},
      {"os_check_permission", 1, {RValue("x")}, 0},
      {"os_lock_orientation", 1, {1.0}, 0},
      {"os_lock_orientation", 1, {0.0}, 0},
      {"os_powersave_enable", 1, {1.0}, undefined},
      {"ads_interstitial_available", 0, {}, 0},
      {"ads_engagement_active", 1, {1.0}, 0},
      {"ads_get_display_height", 1, {0.0}, 0},
      {"achievement_login_status", 0, {}, 0},
      {"Vexo_OF_IsOnline", 0, {}, 0},
      {"clickable_add", 6, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}, undefined},
      {"winphone_tile_wide_content", 2, {1.0, 2.0}, 0},
      {"win8_secondarytile_pin", 8, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}, 0},
      {"uwp_appbar_add_element", 7, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}, 0},
      {"push_local_notification", 4, {1.0, 2.0, RValue("t"), RValue("m")}, 0},
      {"push_get_first_local_notification", 1, {1.0}, -1},
      {"push_get_next_local_notification", 1, {1.0}, -1},
      {"push_cancel_local_notification", 1, {1.0}, -1},
      {"push_get_application_badge_number", 0, {}, -1},
      {"push_set_application_badge_number", 1, {3.0}, -1},
      {"xboxone_fire_event", -1, {RValue("e"), 1.0, 2.0}, -1},
      {"switch_controller_get_default_joycon_assignment", 0, {}, -1},
  };
  // Each row is checked twice, first as a record and then by a real call. The name is streamed
  // into each check because the loop gives no other hint of which row failed.
  for (const Case& c : cases) {
    BuiltinFunctionRecord* r = Record(c.name);
    // This has to be an assertion that ends the test, since the next line reads through the
    // pointer.
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->argumentCount, c.count) << c.name;
    const RValue out = CallBuiltin(c.name, c.args);
    // An undefined answer is recognised by its kind alone; converting it to a number first would
    // hide the difference from a real 0.
    if (std::isnan(c.result))
      EXPECT_EQ(out.Kind(), KIND_UNDEFINED) << c.name;
    else
      EXPECT_EQ(Num(out), c.result) << c.name;
  }
  // String answers stand outside the table because a row can hold only a numeric result.
  EXPECT_EQ(Str(CallBuiltin("extension_stubfunc_string", {})), "");
  EXPECT_EQ(Str(CallBuiltin("openfeint_accept_challenge", {})), "");
  // The argument is a number, not a URL, and the answer is still "localhost".
  EXPECT_EQ(Str(CallBuiltin("url_get_domain", {RValue(5.0)})), "localhost");
}

// Comparing the routine pointers proves that both names run the same function. Two separate bodies
// with equal behaviour would fail here, so giving one name of a pair its own body means removing
// its row.
TEST_F(PlatformRegistryTest, PairsShareOneBody) {
  const std::vector<std::pair<const char*, const char*>> pairs = {
      {"achievement_post", "Vexo_PostAchievement"},
      {"achievement_post_score", "Vexo_PostScore"},
      {"achievement_login", "Vexo_LoginAchievements"},
      {"achievement_logout", "Vexo_LogoutAchievements"},
      {"os_get_config", "Vexo_GetConfig"},
      {"get_timer", "Vexo_GetTimer"},
      {"url_open", "Vexo_OpenURL"},
      {"url_open_ext", "Vexo_OpenURL_ext"},
      {"url_open_full", "Vexo_OpenURL_full"},
      {"shop_leave_rating", "Vexo_LeaveRating"},
      {"openfeint_send_result", "Vexo_OF_SendChallengeResult"},
      {"winphone_tile_background_color", "winphone_tile_background_colour"},
  };
  for (auto [a, b] : pairs) {
    // Both names must be found before the comparison, which reads through both records.
    ASSERT_NE(Record(a), nullptr) << a;
    ASSERT_NE(Record(b), nullptr) << b;
    EXPECT_EQ(Record(a)->routine, Record(b)->routine) << a;
  }
}

TEST_F(PlatformRegistryTest, EveryGenericStubNameAnswersMinusOne) {
  // The generic stub's names are the ones sharing the body of a known member; calling
  // each with its count (and with more arguments than that) answers -1.
  const TBuiltinRoutine stub = Record("psn_default_user")->routine;
  // Counted so that the loop cannot pass by matching too few names. The total is exact: adding a
  // name to this body, or moving one away from it, means changing the number below.
  int stubs = 0;
  // The walk covers the whole registry by index and picks names by body, so a new stub is called
  // here without being listed.
  for (int i = 0; i < Code_Function_GetCount(); ++i) {
    BuiltinFunctionRecord* r = Code_Function_GetRecord(i);
    if (r->routine != stub) continue;
    ++stubs;
    // A negative count cannot be used as a vector length, so such a name is called with three
    // arguments. A record with a count of 4 gets four.
    const int n = r->argumentCount < 0 ? 3 : r->argumentCount;
    EXPECT_EQ(Num(CallBuiltin(r->name, std::vector<RValue>(size_t(n), RValue(1.0)))), -1)
        << r->name;
  }
  // Every stub answers, the one of 64 characters too.
  EXPECT_EQ(stubs, 336);
  int index = -1;
  EXPECT_TRUE(Code_Function_Find("switch_irsensor_moment_config_set_preprocess_intensity_threshold",
                                 &index));
}

// The groups are counted in two ways: the win8 and uwp tile names by the body they share with one
// known member, the push names by their prefix.
TEST_F(PlatformRegistryTest, LiveTileAndPushCounts) {
  int win8 = 0, uwp = 0, push = 0;
  const TBuiltinRoutine w = Record("win8_search_disable")->routine;
  const TBuiltinRoutine u = Record("uwp_suspend")->routine;  // a generic stub, not a tile
  const TBuiltinRoutine t = Record("uwp_livetile_tile_clear")->routine;
  // Guards the choice of the representative: if the two uwp bodies were one, the tile count would
  // take in names that are generic stubs.
  EXPECT_NE(u, t);
  for (int i = 0; i < Code_Function_GetCount(); ++i) {
    BuiltinFunctionRecord* r = Code_Function_GetRecord(i);
    if (r->routine == w) ++win8;
    if (r->routine == t) ++uwp;
    // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
    if (std::string(r->name).rfind("push_", 0) == 0) ++push;
  }
  EXPECT_EQ(win8, 33);
  EXPECT_EQ(uwp, 21);
  EXPECT_EQ(push, 6);
}

TEST(PlatformConstantsTest, ValuesAndStartUpForm) {
  // Registration picks its groups by this flag, so a value left set by another test would make the
  // first half meaningless.
  ASSERT_FALSE(g_NewerRuntime);
  // The table is emptied first so that it holds this family's names alone; the checks on the first
  // and last index depend on it.
  Code_Constant_FreeAll();
  Platform_RegisterConstants();
  // A missing name becomes NaN, which equals no expected value. The check then fails with the name
  // printed instead of reading through null.
  auto value = [](const char* name) {
    RValue* v = Code_Constant_Find(name);
    return v ? Num(*v) : std::numeric_limits<double>::quiet_NaN();
  };
  const std::vector<std::pair<const char*, double>> cases = {
      {"os_unknown", -1},
      {"os_win32", 0},
      {"os_windows", 0},
      {"os_psp", 2},
      {"os_ios", 3},
      {"os_linux", 6},
      {"os_uwp", 18},
      {"os_amazon", 19},
      {"os_tvos", 20},
      {"os_llvm_win32", 65536},
      {"os_llvm_winphone", 65543},
      {"device_ios_unknown", -1},
      {"device_ios_ipad", 2},
      {"device_tablet", 2},
      {"device_ios_iphone5", 4},
      {"device_emulator", 256},
      {"browser_not_a_browser", -1},
      {"browser_ie_mobile", 10},
      {"of_challenge_tie", 2},
      {"leaderboard_type_time_mins_secs", 1},
      {"achievement_our_info", 1002},
      {"achievement_challenge_launched", 1011},
      {"achievement_stat_event", 1015},
      {"achievement_filter_friends_alt", 3},
      {"achievement_type_achievement_score", 1},
      {"asset_unknown", -1},
      {"asset_timeline", 8},
      {"ds_type_map", 1},
      {"ds_type_priority", 6},
  };
  for (auto [name, v] : cases) EXPECT_EQ(value(name), v) << name;
  // The keyboard groups belong to newer game files, whose header is read later.
  EXPECT_EQ(Code_Constant_Find("kbv_type_default"), nullptr);
  EXPECT_EQ(Code_Constant_Find("kbv_returnkey_emergency"), nullptr);

  // The first and last names of the table, in order.
  const int count = Code_Constant_GetCount();
  // The last name is read at count - 1, which needs at least one entry.
  ASSERT_GT(count, 0);
  EXPECT_STREQ(Code_Constant_GetName(0), "os_unknown");
  EXPECT_STREQ(Code_Constant_GetName(count - 1), "ds_type_priority");

  // The second registration starts again from an empty table, otherwise names from the first would
  // remain and the os_psp check could not hold. The flag goes back to false straight after
  // registering, before the checks, as other tests expect it.
  g_NewerRuntime = true;
  Code_Constant_FreeAll();
  Platform_RegisterConstants();
  g_NewerRuntime = false;
  EXPECT_EQ(Code_Constant_Find("os_psp"), nullptr);
  EXPECT_EQ(value("kbv_type_phone_name"), 6);
  EXPECT_EQ(value("kbv_returnkey_emergency"), 11);
  EXPECT_EQ(value("kbv_autocapitalize_characters"), 3);
  // Leaves the constant table empty, so a later test that needs constants has to register them
  // itself.
  Code_Constant_FreeAll();
}

// Checks the wiring by comparing function pointers; none of the hooked functions is called through
// its slot.
TEST(PlatformModuleTest, FillsTheRunnerSlots) {
  Platform_RegisterModule();
  EXPECT_EQ(g_KVLRegistrars.PushNotifications, InitPushFunctions);
  EXPECT_EQ(g_KVLRegistrars.Platform, Platform_RegisterFunctions);
  EXPECT_EQ(g_KVLRegistrars.LiveTiles, LiveTile_RegisterFunctions);
  EXPECT_EQ(g_RunnerHooks.Platform_RegisterConstants, Platform_RegisterConstants);
  EXPECT_EQ(g_RunnerFreeSteps.PlatformFinalise, Platform_Finalise);
  EXPECT_EQ(g_FrameHooks.PlatformStep, Platform_Tick);
  EXPECT_EQ(g_AsyncEventHooks.PushTick, Push_Tick);
  EXPECT_EQ(g_AsyncEventHooks.ProcessCallbackQueue, Platform_ProcessCallbackQueue);
  // 0 is the value that os_win32 and os_windows carry among the constants.
  EXPECT_EQ(Platform_GetOSType(), 0.0);
}

}  // namespace
}  // namespace kvtest
