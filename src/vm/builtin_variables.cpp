// The table of built-in variables: records, names and accessors.
#include <cstring>

#include "core/console.h"
#include "core/hash_map.h"
#include "core/rvalue.h"
#include "core/support_dialogs.h"
#include "vm/runner_hooks.h"
#include "vm/variable_registry.h"

namespace {

// Keeps built-in variables in a fixed array where a variable's index is its id, with a hash map
// from name to index beside it. Registration appends a record and enters its name in the map;
// lookups go from name to index, and reads go from index to the record's getter. Per-instance
// variables have to be registered first, then the globals mark is set, then the global ones
// follow, because only the position in the array tells the two groups apart. The reserved-name
// test uses its own list and works without any registration.
BuiltinVariableRecord g_records[kBuiltinVariableCapacity];
// Records below this count are registered. It is both the next free index and the upper bound that
// the index checks here use.
int32_t g_count = 0;
// The keys point at the name strings owned by g_records, so an entry is usable only as long as its
// record keeps that string.
CHashMap<const char*, int>* g_nameMap = nullptr;

// The names that the standard global environment exposes as accessors.
const char* const kReservedNames[] = {
    "application_surface",
    "argument",
    "argument0",
    "argument1",
    "argument2",
    "argument3",
    "argument4",
    "argument5",
    "argument6",
    "argument7",
    "argument8",
    "argument9",
    "argument10",
    "argument11",
    "argument12",
    "argument13",
    "argument14",
    "argument15",
    "argument_count",
    "argument_relative",
    "async_load",
    "background_alpha",
    "background_blend",
    "background_color",
    "background_colour",
    "background_foreground",
    "background_height",
    "background_hspeed",
    "background_htiled",
    "background_index",
    "background_showcolor",
    "background_showcolour",
    "background_visible",
    "background_vspeed",
    "background_vtiled",
    "background_width",
    "background_x",
    "background_xscale",
    "background_y",
    "background_yscale",
    "browser_height",
    "browser_width",
    "caption_health",
    "caption_lives",
    "caption_score",
    "current_day",
    "current_hour",
    "current_minute",
    "current_month",
    "current_second",
    "current_time",
    "current_weekday",
    "current_year",
    "cursor_sprite",
    "debug_mode",
    "delta_time",
    "display_aa",
    "error_last",
    "error_occurred",
    "event_action",
    "event_number",
    "event_object",
    "event_type",
    "fps",
    "fps_real",
    "game_display_name",
    "game_id",
    "game_project_name",
    "game_save_id",
    "kelvane_version",
    "health",
    "instance_count",
    "instance_id",
    "keyboard_key",
    "keyboard_lastchar",
    "keyboard_lastkey",
    "keyboard_string",
    "lives",
    "mouse_button",
    "mouse_lastbutton",
    "mouse_x",
    "mouse_y",
    "os_browser",
    "os_device",
    "os_type",
    "os_version",
    "pointer_invalid",
    "pointer_null",
    "program_directory",
    "room",
    "room_caption",
    "room_first",
    "room_height",
    "room_last",
    "room_persistent",
    "room_speed",
    "room_width",
    "score",
    "secure_mode",
    "show_health",
    "show_lives",
    "show_score",
    "temp_directory",
    "transition_color",
    "transition_kind",
    "transition_steps",
    "undefined",
    "view_angle",
    "view_current",
    "view_enabled",
    "view_hborder",
    "view_hport",
    "view_hspeed",
    "view_hview",
    "view_object",
    "view_surface_id",
    "view_camera",
    "view_vborder",
    "view_visible",
    "view_vspeed",
    "view_wport",
    "view_wview",
    "view_xport",
    "view_xview",
    "view_yport",
    "view_yview",
};

}  // namespace

// Until the registrars mark where the global built-ins begin, every record is a
// per-instance one.
int g_FirstGlobalBuiltinVariable = kBuiltinVariableCapacity;

void Variable_BuiltIn_Add(const char* name, TBuiltinVariableGetter getter,
                          TBuiltinVariableSetter setter) {
  // A full table reports the error and drops the variable, leaving count and map unchanged. The
  // caller gets no return value to tell it so.
  if (g_count == kBuiltinVariableCapacity) {
    static const char kTooMany[] = "INTERNAL ERROR: Adding too many variables";
    Support_ShowMessage(kTooMany);
    if (OutputConsole) OutputConsole->Output("%s\n", kTooMany);
    return;
  }
  BuiltinVariableRecord& record = g_records[g_count];
  // Releases a name still held by this slot before the pointer is overwritten; in a fresh or
  // cleared slot it is null.
  VXFree(record.name);
  record.name = VXStrDup(name);
  record.getter = getter;
  record.setter = setter;
  // A variable registered without a setter is read-only.
  record.writable = setter != nullptr;
  if (!g_nameMap) g_nameMap = new CHashMap<const char*, int>(128);
  // The map keeps the record's own copy, so a registrar may pass a temporary name.
  g_nameMap->Insert(record.name, g_count);
  ++g_count;
}

int Variable_BuiltIn_Find(const char* name) {
  // Before the first registration there is no map, so a lookup then gives -1 just as an unknown
  // name does.
  if (!name || !g_nameMap) return -1;
  int* index = g_nameMap->Find(name);
  return index ? *index : -1;
}

const char* Variable_BuiltIn_GetName(int index) {
  // A bad index yields a printable text and not null, so the result can go straight into a
  // message. It can't serve as a test for a valid index; the record lookup below, which gives
  // null, can.
  if (index < 0 || index >= g_count) return "<unknown built-in variable>";
  return g_records[index].name;
}

BuiltinVariableRecord* Variable_BuiltIn_GetRecord(int index) {
  if (index < 0 || index >= g_count) return nullptr;
  // Points into the table itself, so changes made through it affect the registered variable, and
  // clearing the table resets the record under the caller.
  return &g_records[index];
}

int Variable_BuiltIn_GetCount() {
  return g_count;
}

bool Variable_BuiltIn_Get(CInstance* self, int index, int arrayIndex, RValue* result) {
  // The result is unset before any check, so a false return for a bad index or a missing getter
  // never leaves an old value in it.
  RValue_SetUnset(result);
  if (index < 0 || index >= g_count || !g_records[index].getter) return false;
  // The getter may itself return false to decline; compiled code then retries through the general
  // variable read.
  return g_records[index].getter(self, arrayIndex, result);
}

void Variable_BuiltIn_BeginGlobals() {
  // Everything registered from now on counts as global. If 40 records exist at this point, indices
  // 0 to 39 belong to instances and 40 onwards can be read through any object.
  g_FirstGlobalBuiltinVariable = g_count;
}

// Compares the whole name, with case, against the fixed list, so a name can be reserved here
// without having a record, and the reverse.
bool Variable_IsBuiltInName(const char* name) {
  if (!name) return false;
  for (const char* reserved : kReservedNames) {
    if (std::strcmp(reserved, name) == 0) return true;
  }
  return false;
}

void Variable_BuiltIn_FreeAll() {
  // Runs over the full capacity and not just g_count; unused slots hold null names.
  for (BuiltinVariableRecord& record : g_records) {
    VXFree(record.name);
    record = BuiltinVariableRecord{};
  }
  g_count = 0;
  // Back to the starting value, so a new round of registration again treats its records as
  // per-instance until the mark is set.
  g_FirstGlobalBuiltinVariable = kBuiltinVariableCapacity;
  delete g_nameMap;
  // Null makes the next registration build a new map and lets lookups in between return -1.
  g_nameMap = nullptr;
  Variable_FreeGlobalReferences();
}
