// The current room's eight background records and eight view records, addressed by the
// index of the access, and the room-wide colour and view switches beside them.
#include <array>
#include <cstddef>
#include <utility>

#include "assets/background.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/rvalue.h"
#include "run/global_variables.h"
#include "run/global_variables_support.h"
#include "run/runner_state.h"

namespace kvglobals {
namespace {

// Serves the indexed background and view variables from one description table instead of a
// handwritten routine per variable. Each row of kFields gives a name, the record type, the value's
// kind and its byte offset. GetField and SetField bind a row at compile time and pass it to
// ReadSlot or WriteSlot, which check the index, find the record in the running room and convert by
// kind. Room-wide values have ordinary routines in kRoomWide, and Concatenate joins both sets into
// the table that BackgroundAndViewRoutines returns.
enum class Kind { kFlag, kInt, kUnsigned, kFloat, kResourceWidth, kResourceHeight };

// Describes one variable. The kind must match the C++ type of the member at the offset, since the
// access reinterprets raw bytes and nothing checks the pairing.
struct SlotField {
  const char* name;
  bool view;  // a view record, else a background record
  Kind kind;
  size_t offset;
  // A write changes what the views show: the culling bounds are stale, room or not.
  bool culling;
};

constexpr bool kBackground = false, kView = true;

// Both macros set the view flag and take the offset from the matching record type. The two must
// agree, because Record picks the record by the flag and the offset is then applied to it blindly.
#define KV_BG(name, kind, member) \
  { name, kBackground, kind, offsetof(RoomBackground, member), false }
#define KV_VIEW(name, kind, member, culling) \
  { name, kView, kind, offsetof(RoomView, member), culling }

// The width and height of a background are not stored in its record. Their rows point at the index
// member instead, and the size is looked up from the resource it names. A row's position is also
// the template argument of its routines.
constexpr SlotField kFields[] = {
    KV_BG("background_visible", Kind::kFlag, visible),
    KV_BG("background_foreground", Kind::kFlag, foreground),
    KV_BG("background_index", Kind::kInt, index),
    KV_BG("background_x", Kind::kFloat, x),
    KV_BG("background_y", Kind::kFloat, y),
    KV_BG("background_width", Kind::kResourceWidth, index),
    KV_BG("background_height", Kind::kResourceHeight, index),
    KV_BG("background_htiled", Kind::kFlag, tileHorizontally),
    KV_BG("background_vtiled", Kind::kFlag, tileVertically),
    KV_BG("background_xscale", Kind::kFloat, xscale),
    KV_BG("background_yscale", Kind::kFloat, yscale),
    KV_BG("background_hspeed", Kind::kFloat, hspeed),
    KV_BG("background_vspeed", Kind::kFloat, vspeed),
    KV_BG("background_blend", Kind::kUnsigned, blend),
    KV_BG("background_alpha", Kind::kFloat, alpha),
    KV_VIEW("view_visible", Kind::kFlag, visible, false),
    KV_VIEW("view_xview", Kind::kFloat, viewX, true),
    KV_VIEW("view_yview", Kind::kFloat, viewY, true),
    KV_VIEW("view_wview", Kind::kFloat, viewWidth, true),
    KV_VIEW("view_hview", Kind::kFloat, viewHeight, true),
    KV_VIEW("view_xport", Kind::kInt, portX, true),
    KV_VIEW("view_yport", Kind::kInt, portY, true),
    KV_VIEW("view_wport", Kind::kInt, portWidth, true),
    KV_VIEW("view_hport", Kind::kInt, portHeight, true),
    KV_VIEW("view_angle", Kind::kFloat, angle, true),
    KV_VIEW("view_hborder", Kind::kInt, hborder, false),
    KV_VIEW("view_vborder", Kind::kInt, vborder, false),
    KV_VIEW("view_hspeed", Kind::kInt, hspeed, false),
    KV_VIEW("view_vspeed", Kind::kInt, vspeed, false),
    KV_VIEW("view_object", Kind::kInt, object, false),
    KV_VIEW("view_surface_id", Kind::kInt, extra, false),
    KV_VIEW("view_camera", Kind::kInt, camera, false),
};

#undef KV_BG
#undef KV_VIEW

// The record of the slot in the current room, or null without a room.
char* Record(const SlotField& field, int32_t slot) {
  if (!g_RunRoom) return nullptr;
  // The slot must already be in range, as the callers ensure through Slot. A slot whose holder is
  // empty gives null too, which callers treat like a missing room. The result is a char pointer so
  // that offsets count in bytes.
  void* record = field.view ? static_cast<void*>(g_RunRoom->views[slot].get())
                            : static_cast<void*>(g_RunRoom->backgrounds[slot].get());
  return static_cast<char*>(record);
}

// T has to be the member's real type: bool for kFlag, int32_t for kInt, uint32_t for kUnsigned and
// float for kFloat.
template <typename T>
T& At(char* record, size_t offset) {
  return *reinterpret_cast<T*>(record + offset);
}

double ResourceSize(int32_t background, bool width) {
  const CBackground* b = Background_Data(background);
  // An index that names no background gives size 0, which differs from the -1 reported when there
  // is no record.
  if (!b) return 0;
  return width ? b->GetWidth() : b->GetHeight();
}

bool ReadSlot(const SlotField& field, int arrayIndex, RValue* result) {
  // Slot runs before the room is looked at, so a bad index raises its error even without a room.
  // With eight slots, view_xview[8] fails, and an access without an index uses slot 0.
  char* record = Record(field, Slot(field.name, arrayIndex, kRoomSlots));
  if (!record) return SetNumber(result, -1);
  switch (field.kind) {
    case Kind::kFlag:
      return SetNumber(result, At<bool>(record, field.offset) ? 1 : 0);
    case Kind::kInt:
      return SetNumber(result, At<int32_t>(record, field.offset));
    case Kind::kUnsigned:
      return SetNumber(result, At<uint32_t>(record, field.offset));
    case Kind::kFloat:
      return SetNumber(result, At<float>(record, field.offset));
    case Kind::kResourceWidth:
    case Kind::kResourceHeight:
      return SetNumber(result, ResourceSize(At<int32_t>(record, field.offset),
                                            field.kind == Kind::kResourceWidth));
  }
  return true;
}

bool WriteSlot(const SlotField& field, int arrayIndex, RValue* value) {
  char* record = Record(field, Slot(field.name, arrayIndex, kRoomSlots));
  // Comes before the null check so that a write without a room still marks the bounds. It does not
  // compare old and new values, so writing the same number marks them as well.
  if (field.culling && g_GlobalVariableHooks.MarkCullingBoundsDirty)
    g_GlobalVariableHooks.MarkCullingBoundsDirty();
  if (!record) return true;
  switch (field.kind) {
    case Kind::kFlag:
      At<bool>(record, field.offset) = AboveHalf(value);
      break;
    case Kind::kInt:
      At<int32_t>(record, field.offset) = Round(value);
      break;
    case Kind::kUnsigned:
      // Rounds to a signed 32-bit number first and then reinterprets it, so -1 is stored as
      // 4294967295.
      At<uint32_t>(record, field.offset) = uint32_t(Round(value));
      break;
    case Kind::kFloat:
      At<float>(record, field.offset) = float(Number(value));
      break;
    // The table gives these kinds no setter. The cases keep the switch complete and leave the
    // index member, which their offset points at, unchanged.
    case Kind::kResourceWidth:
    case Kind::kResourceHeight:
      break;  // read-only
  }
  return true;
}

// The getter signature carries no field, so the row number is a template argument and each
// variable gets a function of its own.
template <int I>
bool GetField(CInstance*, int arrayIndex, RValue* result) {
  return ReadSlot(kFields[I], arrayIndex, result);
}

template <int I>
bool SetField(CInstance*, int arrayIndex, RValue* value) {
  return WriteSlot(kFields[I], arrayIndex, value);
}

constexpr bool ReadOnly(const SlotField& field) {
  return field.kind == Kind::kResourceWidth || field.kind == Kind::kResourceHeight;
}

// Expands to one entry per row. Row 0 becomes background_visible with GetField<0> and SetField<0>,
// while row 5, background_width, gets GetField<5> and a null setter because ReadOnly holds for its
// kind.
template <size_t... I>
constexpr auto MakeFieldRoutines(std::index_sequence<I...>) {
  return std::array<Routines, sizeof...(I)>{Routines{
      kFields[I].name, GetField<int(I)>, ReadOnly(kFields[I]) ? nullptr : SetField<int(I)>}...};
}

// The room-wide values beside the records.

bool GetColour(CInstance*, int, RValue* result) {
  // The cast makes both branches double. Mixing an unsigned colour with the int -1 would turn the
  // no-room result into 4294967295.
  return SetNumber(result, g_RunRoom ? double(g_RunRoom->colour) : -1);
}

bool SetColour(CInstance*, int, RValue* value) {
  if (g_RunRoom) g_RunRoom->colour = uint32_t(Round(value));
  return true;
}

bool GetShowColour(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunRoom ? (g_RunRoom->showColour ? 1 : 0) : -1);
}

bool SetShowColour(CInstance*, int, RValue* value) {
  if (g_RunRoom) g_RunRoom->showColour = AboveHalf(value);
  return true;
}

bool GetViewEnabled(CInstance*, int, RValue* result) {
  return SetNumber(result, g_RunRoom ? (g_RunRoom->viewsEnabled ? 1 : 0) : -1);
}

bool SetViewEnabled(CInstance*, int, RValue* value) {
  if (g_RunRoom) g_RunRoom->viewsEnabled = AboveHalf(value);
  return true;
}

bool GetViewCurrent(CInstance*, int, RValue* result) {
  // The value lives in the runner's globals, not in the room, yet it is reported only while a room
  // is running.
  return SetNumber(result, g_RunRoom ? g_RunnerGlobals.viewCurrent : -1);
}

// Both spellings of colour share the same routines, so they read and write one value.
constexpr Routines kRoomWide[] = {
    {"background_color", GetColour, SetColour},
    {"background_colour", GetColour, SetColour},
    {"background_showcolor", GetShowColour, SetShowColour},
    {"background_showcolour", GetShowColour, SetShowColour},
    {"view_enabled", GetViewEnabled, SetViewEnabled},
    {"view_current", GetViewCurrent, nullptr},
};

constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];
constexpr size_t kRoomWideCount = sizeof kRoomWide / sizeof kRoomWide[0];

// Puts the field routines first and the room-wide ones after them, so kRoomWide[0] lands at index
// kFieldCount. Both counts come from their arrays, so a new row in either is picked up without
// further edits.
constexpr auto Concatenate() {
  std::array<Routines, kFieldCount + kRoomWideCount> all{};
  const auto fields = MakeFieldRoutines(std::make_index_sequence<kFieldCount>());
  for (size_t i = 0; i < kFieldCount; ++i) all[i] = fields[i];
  for (size_t i = 0; i < kRoomWideCount; ++i) all[kFieldCount + i] = kRoomWide[i];
  return all;
}

// Built at compile time with static storage, so the pointer handed out below stays valid for the
// whole run.
constexpr auto kSlotsRoutines = Concatenate();

}  // namespace

const Routines* BackgroundAndViewRoutines(int* count) {
  *count = int(kSlotsRoutines.size());
  return kSlotsRoutines.data();
}

}  // namespace kvglobals
