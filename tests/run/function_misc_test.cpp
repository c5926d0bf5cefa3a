// The miscellaneous family's registration order, with and without "-steam".
#include "run/function_misc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/command_line.h"
#include "vm/function_registry.h"

namespace {

// The expected registration order. The test compares the whole list by position, so a name added,
// dropped or moved in the registration has to change here too.
const char* const kFamily[] = {
    "event_inherited",
    "event_perform",
    "event_user",
    "event_perform_object",
    "external_define",
    "external_call",
    "external_free",
    "window_handle",
    "window_device",
    "show_debug_message",
    "show_debug_overlay",
    "debug_event",
    "debug_get_callstack",
    "gif_add_surface",
    "gif_save",
    "gif_save_buffer",
    "gif_open",
    "alarm_set",
    "alarm_get",
    "variable_global_exists",
    "variable_global_get",
    "variable_global_set",
    "variable_instance_exists",
    "variable_instance_get",
    "variable_instance_set",
    "variable_instance_get_names",
    "variable_instance_names_count",
    "variable_struct_exists",
    "variable_struct_get",
    "variable_struct_set",
    "variable_struct_set_pre",
    "variable_struct_set_post",
    "variable_struct_get_names",
    "variable_struct_names_count",
    "variable_struct_remove",
    "gc_collect",
    "gc_enable",
    "gc_is_enabled",
    "gc_get_stats",
    "gc_target_frame_time",
    "gc_get_target_frame_time",
    "clipboard_has_text",
    "clipboard_set_text",
    "clipboard_get_text",
    "date_current_datetime",
    "date_create_datetime",
    "date_valid_datetime",
    "date_inc_year",
    "date_inc_month",
    "date_inc_week",
    "date_inc_day",
    "date_inc_hour",
    "date_inc_minute",
    "date_inc_second",
    "date_get_year",
    "date_get_month",
    "date_get_week",
    "date_get_day",
    "date_get_hour",
    "date_get_minute",
    "date_get_second",
    "date_get_weekday",
    "date_get_day_of_year",
    "date_get_hour_of_year",
    "date_get_minute_of_year",
    "date_get_second_of_year",
    "date_year_span",
    "date_month_span",
    "date_week_span",
    "date_day_span",
    "date_hour_span",
    "date_minute_span",
    "date_second_span",
    "date_compare_datetime",
    "date_compare_date",
    "date_compare_time",
    "date_date_of",
    "date_time_of",
    "date_datetime_string",
    "date_date_string",
    "date_time_string",
    "date_days_in_month",
    "date_days_in_year",
    "date_leap_year",
    "date_is_today",
    "date_set_timezone",
    "date_get_timezone",
    "game_set_speed",
    "game_get_speed",
    "extension_get_string",
};

// Walks the registry by index, so the names come back in the order they were registered.
std::vector<std::string> Registered() {
  std::vector<std::string> names;
  for (int i = 0; i < Code_Function_GetCount(); ++i)
    names.push_back(Code_Function_GetRecord(i)->name);
  return names;
}

TEST(FunctionMisc, RegistersTheFamilyInOrderAndLeavesOutExternalsForSteam) {
  for (bool steam : {false, true}) {
    // Each pass needs an empty registry, or names from the pass before could show up in the
    // comparison.
    Code_Function_FreeAll();
    // Has to be set before Function_Misc runs, since the flag decides whether the external
    // functions are registered.
    g_SteamMode = steam;
    Function_Misc();
    std::vector<std::string> expected;
    for (const char* name : kFamily) {
      // rfind with position 0 matches only at the start of the name. With steam on this drops
      // external_define, external_call and external_free, while extension_get_string stays.
      if (!steam || std::string(name).rfind("external_", 0) != 0) expected.push_back(name);
    }
    EXPECT_EQ(Registered(), expected) << "steam " << steam;
  }
  // The flag is global. ArgumentCounts looks up external_define, which is not registered while the
  // flag is true.
  g_SteamMode = false;
  Code_Function_FreeAll();
}

TEST(FunctionMisc, ArgumentCounts) {
  Code_Function_FreeAll();
  Function_Misc();
  // A sample of the family, with fixed counts from 0 to 6 and two entries recorded as -1.
  const std::pair<const char*, int> counts[] = {
      {"event_perform_object", 3},     {"external_define", -1},         {"gif_open", -1},
      {"variable_struct_set_post", 3}, {"gc_get_target_frame_time", 1}, {"date_create_datetime", 6},
      {"date_get_timezone", 0},        {"game_get_speed", 2},           {"extension_get_string", 2},
  };
  for (auto [name, count] : counts) {
    int index = -1;
    // Stops the test when a name is missing, because index would then be no valid position for the
    // record lookup below.
    ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
    EXPECT_EQ(Code_Function_GetRecord(index)->argumentCount, count) << name;
  }
  Code_Function_FreeAll();
}

}  // namespace
