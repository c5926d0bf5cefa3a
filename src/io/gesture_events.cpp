// Gesture events: the queue the recognisers fill, who receives each event, the dispatch
// with the event's map in event_data, and the gesture_* built-ins over the settings.
#include <algorithm>
#include <vector>

#include "assets/object.h"
#include "core/func_internal.h"
#include "core/value_convert.h"
#include "data/ds_common.h"
#include "data/ds_tables.h"
#include "io/display_builtins.h"
#include "io/gesture_internal.h"
#include "io/view_mapping.h"
#include "run/bbox.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/instance_map.h"
#include "run/main_loop.h"
#include "run/pass_standard.h"
#include "vm/function_registry.h"

using kvbuiltin::SetReal;

namespace {

// Holds recognised gestures until Gesture_DispatchEvents performs them for their receivers and
// then for instances with the global form of the event. Dispatching does not empty the queue;
// GestureEventList_Clear does, and it also destroys the maps, so it has to run after the dispatch
// and before the next one. The rest translates touch points, finds the instances under them and
// gives scripts access to the shared gesture settings.
std::vector<GestureEvent> g_events;

// Microseconds held by a time setting, as seconds.
double Seconds(int64_t microseconds) {
  return double(microseconds) / 1000000.0;
}

}  // namespace

// The global form lies 64 above the instance form: kind 3 gives 3 or 67. A kind out of range gives
// -1.
int32_t Gesture_EventNumber(int32_t kind, bool global) {
  if (kind < 0 || kind > kGestureRotateEnd) return -1;
  return global ? 64 + kind : kind;
}

// The receivers are copied, but the map is handed over: the queue destroys it on clearing, so the
// caller must not. A negative map means there is none to destroy.
void Gesture_QueueEvent(int32_t kind, int32_t map, const std::vector<int32_t>& receivers) {
  g_events.push_back({kind, map, receivers});
}

void GestureEventList_Clear() {
  DsMutexHold hold;
  for (const GestureEvent& e : g_events)
    if (e.map >= 0) DsMap_DestroyIndex(e.map);
  g_events.clear();
}

int32_t Gesture_QueuedEventCount() {
  return int32_t(g_events.size());
}

// A negative view maps the point to the room instead of a view. Room positions are worked out from
// whole pixels, with the fraction cut off, while the GUI position uses the full x and y.
void Gesture_MapPoint(int32_t view, float x, float y, float* roomX, float* roomY, float* guiX,
                      float* guiY) {
  int32_t rx = 0, ry = 0;
  if (view >= 0)
    Window_MapMouseToView(view, int32_t(x), int32_t(y), &rx, &ry);
  else
    Window_MapMouseToRoom(int32_t(x), int32_t(y), &rx, &ry);
  *roomX = float(rx);
  *roomY = float(ry);
  Window_MapToGUI(x, y, guiX, guiY);
}

// Gathers the ids of instances listening for this gesture whose collision area contains the point.
// With add set, earlier ids stay in the list and an instance already there is not entered twice.
void Gesture_CollectInstances(int32_t kind, int32_t rawX, int32_t rawY, std::vector<int32_t>* list,
                              bool add) {
  if (!add) list->clear();
  int32_t rx = 0, ry = 0;
  Window_MapMouseToRoom(rawX, rawY, &rx, &ry);
  const uint64_t serial = Pass_TakeSerial();
  Pass_ForEachListedInstance(kEvGesture, kind, serial, [&](CInstance* i) {
    if (!BBox_CollisionPoint(i, float(rx), float(ry), true)) return;
    if (add && std::find(list->begin(), list->end(), i->id) != list->end()) return;
    list->push_back(i->id);
  });
}

void Gesture_DispatchEvents() {
  // By index: an event performed here may not queue another, but stay safe if it does.
  for (size_t k = 0; k < g_events.size(); ++k) {
    const int32_t kind = g_events[k].kind;
    // Copied, not referenced: if an event queues another, the vector may move its elements and a
    // reference would dangle.
    const std::vector<int32_t> receivers = g_events[k].receivers;
    const uint64_t serial = Pass_TakeSerial();
    // Makes this event's map visible to the script code run below; it is set back to -1 after the
    // global events.
    EventDataMap = g_events[k].map;
    for (int32_t id : receivers) {
      // Receivers are kept as ids because an event performed earlier may have removed the
      // instance; such an id is skipped.
      CInstance* i = InstanceIdMap_Find(id);
      if (!i || !Pass_Admits(i, serial)) continue;
      CObject* object = Object_FindByIndex(i->object_index);
      if (object && object->HasEvent(kEvGesture, kind)) Event_Perform(i, i, kEvGesture, kind);
    }
    // Runs after the chosen receivers, with the same serial and with the map still set.
    Pass_ForEachListedInstance(
        kEvGesture, Gesture_EventNumber(kind, true), serial,
        [&](CInstance* i) { Event_Perform(i, i, kEvGesture, Gesture_EventNumber(kind, true)); });
    EventDataMap = -1;
  }
}

// ---- Built-ins ----------------------------------------------------------------------------

namespace {

GestureSettings& S() {
  return g_GestureSettings;
}

// The setting is a template argument, so one body serves each time field. A script value of 0.5 is
// stored as 500000.
template <int64_t GestureSettings::*Field>
void F_SetTime(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  // Seconds to microseconds; a time that is no number or past 64 bits is as script
  // numbers become integers.
  S().*Field = Double_TruncInt64(VXGetReal(argv, 0) * 1000000.0);
}
template <float GestureSettings::*Field>
void F_SetFloat(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  S().*Field = VXGetFloat(argv, 0);
}
void F_SetTapCount(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  S().tapCounting = VXGetBool(argv, 0);
}
template <int64_t GestureSettings::*Field>
void F_GetTime(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, Seconds(S().*Field));
}
template <float GestureSettings::*Field>
void F_GetFloat(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, double(S().*Field));
}
void F_GetTapCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, S().tapCounting ? 1.0 : 0.0);
}

}  // namespace

void Gesture_RegisterFunctions() {
  using G = GestureSettings;
  struct Entry {
    const char* name;
    TBuiltinRoutine routine;
    int count;
  };
  // Setters are registered with one argument and getters with none. A new setting needs an entry
  // for each, with the same field in both.
  static const Entry kEntries[] = {
      {"gesture_drag_time", F_SetTime<&G::dragTime>, 1},
      {"gesture_drag_distance", F_SetFloat<&G::dragDistance>, 1},
      {"gesture_flick_speed", F_SetFloat<&G::flickSpeed>, 1},
      {"gesture_double_tap_time", F_SetTime<&G::doubleTapTime>, 1},
      {"gesture_double_tap_distance", F_SetFloat<&G::doubleTapDistance>, 1},
      {"gesture_pinch_distance", F_SetFloat<&G::pinchDistance>, 1},
      {"gesture_pinch_angle_towards", F_SetFloat<&G::pinchAngleTowards>, 1},
      {"gesture_pinch_angle_away", F_SetFloat<&G::pinchAngleAway>, 1},
      {"gesture_rotate_time", F_SetTime<&G::rotateTime>, 1},
      {"gesture_rotate_angle", F_SetFloat<&G::rotateAngle>, 1},
      {"gesture_tap_count", F_SetTapCount, 1},
      {"gesture_get_drag_time", F_GetTime<&G::dragTime>, 0},
      {"gesture_get_drag_distance", F_GetFloat<&G::dragDistance>, 0},
      {"gesture_get_flick_speed", F_GetFloat<&G::flickSpeed>, 0},
      {"gesture_get_double_tap_time", F_GetTime<&G::doubleTapTime>, 0},
      {"gesture_get_double_tap_distance", F_GetFloat<&G::doubleTapDistance>, 0},
      {"gesture_get_pinch_distance", F_GetFloat<&G::pinchDistance>, 0},
      {"gesture_get_pinch_angle_towards", F_GetFloat<&G::pinchAngleTowards>, 0},
      {"gesture_get_pinch_angle_away", F_GetFloat<&G::pinchAngleAway>, 0},
      {"gesture_get_rotate_time", F_GetTime<&G::rotateTime>, 0},
      {"gesture_get_rotate_angle", F_GetFloat<&G::rotateAngle>, 0},
      {"gesture_get_tap_count", F_GetTapCount, 0},
  };
  for (const Entry& e : kEntries) Function_Add(e.name, e.routine, e.count);
}
