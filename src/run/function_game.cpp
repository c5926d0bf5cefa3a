// The game family of built-ins and its registrar.
#include "run/function_game.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// Position in this array fixes registration order, and a routine is matched by exact spelling. A
// provided name that is absent here stays in the table but Function_Game never registers it, and a
// name listed twice would be registered twice.
const char* const kNames[] = {
    "move_random",
    "place_free",
    "place_empty",
    "place_meeting",
    "place_snapped",
    "move_snap",
    "move_towards_point",
    "move_contact_solid",
    "move_contact_all",
    "move_outside_solid",
    "move_outside_all",
    "move_bounce_solid",
    "move_bounce_all",
    "move_wrap",
    "motion_set",
    "motion_add",
    "distance_to_point",
    "distance_to_object",
    "path_start",
    "path_end",
    "mp_linear_step",
    "mp_linear_path",
    "mp_linear_step_object",
    "mp_linear_path_object",
    "mp_potential_settings",
    "mp_potential_step",
    "mp_potential_path",
    "mp_potential_step_object",
    "mp_potential_path_object",
    "mp_grid_create",
    "mp_grid_destroy",
    "mp_grid_clear_all",
    "mp_grid_clear_cell",
    "mp_grid_clear_rectangle",
    "mp_grid_add_cell",
    "mp_grid_get_cell",
    "mp_grid_add_rectangle",
    "mp_grid_add_instances",
    "mp_grid_path",
    "mp_grid_draw",
    "mp_grid_to_ds_grid",
    "collision_point",
    "collision_point_list",
    "collision_rectangle",
    "collision_rectangle_list",
    "collision_circle",
    "collision_circle_list",
    "collision_ellipse",
    "collision_ellipse_list",
    "collision_line",
    "collision_line_list",
    "instance_find",
    "instance_exists",
    "instance_number",
    "instance_position",
    "instance_position_list",
    "instance_nearest",
    "instance_furthest",
    "instance_place",
    "instance_place_list",
    "instance_create_depth",
    "instance_create_layer",
    "instance_copy",
    "instance_change",
    "instance_destroy",
    "position_empty",
    "position_meeting",
    "position_destroy",
    "position_change",
    "instance_id_get",
    "instance_deactivate_all",
    "instance_deactivate_object",
    "instance_deactivate_region",
    "instance_activate_all",
    "instance_activate_object",
    "instance_activate_region",
    "room_goto",
    "room_goto_previous",
    "room_goto_next",
    "room_previous",
    "room_next",
    "room_restart",
    "game_end",
    "game_restart",
    "game_load",
    "game_save",
    "game_save_buffer",
    "game_load_buffer",
    "transition_define",
    "transition_exists",
    "sleep",
    "scheduler_resolution_set",
    "scheduler_resolution_get",
    "point_in_rectangle",
    "point_in_triangle",
    "point_in_circle",
    "rectangle_in_rectangle",
    "rectangle_in_triangle",
    "rectangle_in_circle",
};
constexpr int32_t kNameCount = int32_t(sizeof(kNames) / sizeof(kNames[0]));

struct Provided {
  TBuiltinRoutine routine;
  int32_t argumentCount;
};

// The map is built on the first call, so a module may provide routines even from a static
// initialiser, whatever the initialisation order. It is never deleted, so it also stays usable
// during static destruction.
std::unordered_map<std::string, Provided>& ProvidedTable() {
  static auto* table = new std::unordered_map<std::string, Provided>();
  return *table;
}

}  // namespace

// Each name is copied into a string key, so the caller's array need not outlive the call. An entry
// with a null name or routine is skipped, and a count of zero or less adds nothing.
void FunctionGame_Provide(const GameFunctionEntry* entries, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].name && entries[i].routine)
      ProvidedTable()[entries[i].name] = {entries[i].routine, entries[i].argumentCount};
}

void Function_Game() {
  const auto& table = ProvidedTable();
  // The walk follows kNames because an unordered_map has no dependable order: if "sleep" is
  // provided before "move_wrap", "move_wrap" is still registered first.
  for (const char* name : kNames) {
    auto it = table.find(name);
    if (it != table.end()) Function_Add(name, it->second.routine, it->second.argumentCount);
  }
}

// The list includes names that have no routine yet. It has no null terminator, so a caller that
// passes null for count must know the length some other way.
const char* const* FunctionGame_Names(int32_t* count) {
  if (count) *count = kNameCount;
  return kNames;
}

// Names already passed to Function_Add are not withdrawn; only a later Function_Game sees the
// empty table.
void FunctionGame_ClearProvided() {
  ProvidedTable().clear();
}
