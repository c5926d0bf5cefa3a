// The check pass over a saved game's cameras, rooms and virtual keys: every count is
// weighed against the bytes left and every record is read through to its end, so that
// a load only starts changing the game once the whole stream is known to be sound.
#include "assets/object.h"
#include "assets/room.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "core/value_serialise.h"
#include "data/buffer.h"
#include "run/game_save.h"
#include "run/game_save_internal.h"
#include "run/instance_record.h"

namespace {

using Reader = SaveStreamReader;

// n 4-byte items (s32, u32 and f32 share the alignment and size).
void Skip4(Reader& r, int n) {
  for (int i = 0; i < n && r.ok(); ++i) r.S32();
}

// ---- cameras: capacity, then per slot a presence flag and the camera record ----------

constexpr int kCameraRecordItems = 1 + 6 * 16 + 9 + 1 + 3 + 2;

bool CheckCameraLayout(IBuffer* buffer) {
  Reader r(buffer);
  const int32_t slots = r.S32();
  if (!r.Count(slots, 4)) return false;
  for (int32_t i = 0; i < slots && r.ok(); ++i)
    if (r.S32() != 0) Skip4(r, kCameraRecordItems);
  return r.ok();
}

// ---- virtual keys: the mark, the slot count, per slot two s16 and ten s32 -------------

bool CheckVirtualKeyLayout(IBuffer* buffer) {
  Reader r(buffer);
  if (r.S32() != kSaveGameMark) return false;
  const int32_t slots = r.S32();
  if (!r.Count(slots, 2 + 2 + 10 * 4)) return false;
  for (int32_t i = 0; i < slots && r.ok(); ++i) {
    r.S16();
    r.S16();
    Skip4(r, 10);
  }
  return r.ok();
}

// ---- a room's layer record -----------------------------------------------------------

bool CheckLayerLayout(IBuffer* buffer) {
  Reader r(buffer);
  r.S32();              // id
  r.Text();             // name
  Skip4(r, 10);         // depth, x, y, speeds, visible, dynamic, scripts, shader
  int32_t n = r.S32();  // backgrounds
  if (!r.Count(n, 13 * 4)) return false;
  for (int32_t i = 0; i < n && r.ok(); ++i) Skip4(r, 13);
  n = r.S32();  // tile maps
  if (!r.Count(n, 8 * 4)) return false;
  for (int32_t i = 0; i < n && r.ok(); ++i) {
    r.S32();   // tile set
    r.Text();  // name
    Skip4(r, 2);
    const int32_t width = r.S32(), height = r.S32();
    r.F32();  // frame
    if (width < 0 || height < 0) return false;
    const int64_t words = int64_t(width) * height;
    if (words > r.buffer()->Remaining() / 4) return false;
    for (int64_t w = 0; w < words && r.ok(); ++w) r.U32();
    r.U32();  // mask
  }
  n = r.S32();  // sprites
  if (!r.Count(n, 10 * 4)) return false;
  for (int32_t i = 0; i < n && r.ok(); ++i) Skip4(r, 10);
  n = r.S32();  // tiles
  if (!r.Count(n, 13 * 4)) return false;
  for (int32_t i = 0; i < n && r.ok(); ++i) Skip4(r, 13);
  return r.ok();
}

// ---- an instance record --------------------------------------------------------------

constexpr int kInstanceFixedItems = 43;
constexpr int kPathTimelineItems = 13;

bool CheckInstanceLayout(IBuffer* buffer) {
  Reader r(buffer);
  r.S32();  // id
  r.U32();  // flags
  const int32_t object = r.S32();
  // The record loader's own refusals: an object or a variable the game does not have.
  if (r.ok() && !Object_FindByIndex(object == -1 ? 0 : object)) return false;
  Skip4(r, kInstanceFixedItems - 3);
  if (r.S32() == 1) Skip4(r, kPathTimelineItems);
  r.S32();  // layer
  const int32_t variables = r.S32();
  if (!r.Count(variables, kInstanceRecordMinVariableBytes)) return false;
  for (int32_t i = 0; i < variables && r.ok(); ++i) {
    if (!InstanceRecord_IsKnownVariableId(r.S32()) || !r.ok()) return false;
    RValue value;
    RValue_SetUnset(&value);
    if (!RValue_Deserialise(&value, buffer)) return false;
  }
  return r.ok();
}

// ---- a room's saved state --------------------------------------------------------------

constexpr int kBackgroundItems = 13;
constexpr int kViewItems = 17;
constexpr int kTileItems = 14;
constexpr int kInstanceMinBytes = (kInstanceFixedItems + 3) * 4;

bool CheckRoom(Reader& r) {
  IBuffer* buffer = r.buffer();
  r.Text();     // caption
  Skip4(r, 6);  // size, speed, persistent, colour, show colour
  r.Text();     // creation code name
  Skip4(r, kRoomSlots * kBackgroundItems + 1 + kRoomSlots * kViewItems);
  const int32_t tiles = r.S32();
  if (!r.Count(tiles, kTileItems * 4)) return false;
  Skip4(r, tiles * kTileItems);
  const int32_t layers = r.S32();
  if (!r.Count(layers, 16 * 4)) return false;
  // Layers and instances can only come back through their readers.
  if (layers > 0 && !g_RoomHooks.ReadLayer) return false;
  bool (*checkLayer)(IBuffer*) =
      g_GameSaveHooks.CheckLayerRecord ? g_GameSaveHooks.CheckLayerRecord : CheckLayerLayout;
  for (int32_t i = 0; i < layers && r.ok(); ++i)
    if (!checkLayer(buffer)) return r.Fail();
  bool (*checkInstance)(IBuffer*) = g_GameSaveHooks.CheckInstanceRecord
                                        ? g_GameSaveHooks.CheckInstanceRecord
                                        : CheckInstanceLayout;
  for (int list = 0; list < 2 && r.ok(); ++list) {
    const int32_t count = r.S32();
    if (!r.Count(count, kInstanceMinBytes)) return false;
    if (count > 0 && !g_RoomHooks.LoadInstance) return false;
    for (int32_t i = 0; i < count && r.ok(); ++i)
      if (!checkInstance(buffer)) return r.Fail();
  }
  return r.ok();
}

}  // namespace

bool GameSave_CheckCameras(IBuffer* buffer) {
  return g_GameSaveHooks.CheckCameras ? g_GameSaveHooks.CheckCameras(buffer)
                                      : CheckCameraLayout(buffer);
}

bool GameSave_CheckVirtualKeys(IBuffer* buffer) {
  return g_GameSaveHooks.CheckVirtualKeys ? g_GameSaveHooks.CheckVirtualKeys(buffer)
                                          : CheckVirtualKeyLayout(buffer);
}

bool GameSave_CheckRooms(IBuffer* buffer) {
  Reader r(buffer);
  const int32_t rooms = r.S32();
  r.S32();  // instance id counter
  r.S32();  // tile id counter
  if (!r.Count(rooms, 4)) return false;
  for (int32_t i = 0; i < rooms && r.ok(); ++i)
    if (r.S32() != 0 && !CheckRoom(r)) return false;
  return r.ok();
}
