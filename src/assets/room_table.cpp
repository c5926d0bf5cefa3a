// The room table, the room order and the room the game is in.
#include "assets/room_table.h"

#include <cstdio>
#include <set>
#include <string>

#include "assets/asset_reader.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "assets/room.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "vm/code_object.h"
#include "vm/function_registry.h"
#include "vm/runtime_error.h"

// Keeps the room templates in a table indexed by room number, beside the names that scripts look
// them up by. Room_Load fills the table from the data, Room_Add and Room_Duplicate extend it, and
// Room_Free releases it together with the live rooms and the creation codes. The next and previous
// room come from the order in the game header, not from table positions. The script built-ins at
// the end turn their arguments into a room through Room_Data, whose null answer covers both bad
// numbers and empty slots.
std::vector<CRoom*> g_RoomTable;
// These rooms are owned here too: Room_Free deletes them along with the templates.
std::vector<CRoom*> g_LiveRooms;
CRoom* g_RunRoom = nullptr;
// This hook and the two below are optional, and each is tested for null before it is called.
void (*g_RoomResetFrameCounter)() = nullptr;
void (*g_RoomClearCameraRoomMark)(int32_t camera) = nullptr;
void (*g_RoomViewCamerasRead)() = nullptr;

namespace {
// Both name arrays run parallel to g_RoomTable: entry i describes room i, so they must grow and be
// cleared with it.
std::vector<std::string> g_roomNames;
std::vector<bool> g_roomHasName;

// Null entries are allowed, since deleting a null pointer does nothing.
void DeleteRooms(std::vector<CRoom*>* rooms) {
  for (CRoom* r : *rooms) delete r;
  rooms->clear();
}

const std::vector<int32_t>& Order() {
  return g_GameHeader.roomOrder;
}

// The number is the table index the new room will get, so room 12 becomes "__newroom12".
std::string NewRoomName(size_t n) {
  char name[128];
  snprintf(name, sizeof(name), "__newroom%d", int(n));
  return name;
}

}  // namespace

void Room_Init() {
  // Rooms of an earlier walk are released, not just forgotten.
  Room_Free();
}

// Answers true in every case. An unreadable list leaves the existing table as it was, while a
// damaged record ends the walk and leaves the slots after it null.
bool Room_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  std::vector<uint32_t> records;
  if (!AssetList_Read(ByteRange{data, length}, 0, &records)) return true;
  DeleteRooms(&g_RoomTable);
  g_RoomTable.assign(records.size(), nullptr);
  g_roomNames.assign(records.size(), std::string());
  g_roomHasName.assign(records.size(), false);
  for (size_t i = 0; i < records.size(); ++i) {
    // A zero offset leaves its slot null instead of closing the gap, so later rooms keep their
    // numbers: with offsets 100, 0, 300 the third room is still room 2.
    if (records[i] == 0) continue;
    if (!AssetRecord_Check(image, records[i], 56, "room record")) break;
    auto* room = new CRoom;
    // The room enters the table before it is loaded, so the table owns it even when loading fails.
    // A room that fails stays there under whatever name it has by then.
    g_RoomTable[i] = room;
    const bool ok = room->LoadFromChunk(image.data + records[i], image);
    g_roomNames[i] = room->name;
    g_roomHasName[i] = true;
    if (!ok) break;
  }
  if (g_RoomViewCamerasRead) g_RoomViewCamerasRead();
  return true;
}

bool Room_Prepare() {
  return true;
}

void Room_Free() {
  // Cleared first, because the room it points to may be deleted just below.
  g_RunRoom = nullptr;
  DeleteRooms(&g_LiveRooms);
  // The templates own their creation codes (copies and duplicates share them).
  std::set<CCode*> codes;
  for (CRoom* r : g_RoomTable)
    if (r && r->creationCode) codes.insert(r->creationCode);
  // The set holds each code once, so a code shared by a template and its duplicates is deleted a
  // single time. The pointers are collected before the templates that hold them go away.
  for (CCode* c : codes) delete c;
  DeleteRooms(&g_RoomTable);
  g_roomNames.clear();
  g_roomHasName.clear();
}

void Room_FreeAll() {
  Room_Free();
  if (g_RoomResetFrameCounter) g_RoomResetFrameCounter();
}

// Null means either a number outside the table or a slot without a room, so callers need just one
// test.
CRoom* Room_Data(int32_t index) {
  if (index < 0 || index >= int32_t(g_RoomTable.size())) return nullptr;
  return g_RoomTable[size_t(index)];
}

bool Room_Exists(int32_t index) {
  return Room_Data(index) != nullptr;
}

int32_t Room_GetCount() {
  return int32_t(g_RoomTable.size());
}

int32_t Room_CountExisting() {
  int32_t n = 0;
  for (CRoom* r : g_RoomTable) n += r != nullptr;
  return n;
}

const char* Room_GetName(int32_t index) {
  if (!Room_Exists(index) || !g_roomHasName[size_t(index)]) return "<undefined>";
  return g_roomNames[size_t(index)].c_str();
}

// With equal names the lowest room number wins; the comparison is case-sensitive.
int32_t Room_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_RoomTable.size(); ++i)
    if (g_RoomTable[i] && g_roomHasName[i] && g_roomNames[i] == name) return int32_t(i);
  return -1;
}

int32_t Room_First() {
  return Order().empty() ? -1 : Order().front();
}

int32_t Room_Last() {
  return Order().empty() ? -1 : Order().back();
}

int32_t Room_Next(int32_t room) {
  const auto& o = Order();
  // The last entry has no successor, so the scan starts one before it. The size is made signed
  // first: an empty order then starts at -2 and the loop does not run. Scanning backwards picks
  // the last occurrence of a repeated room: in the order 3, 1, 3, 2 the room after 3 is 2.
  for (int32_t i = int32_t(o.size()) - 2; i >= 0; --i)
    if (o[size_t(i)] == room) return o[size_t(i) + 1];
  return -1;
}

int32_t Room_Previous(int32_t room) {
  const auto& o = Order();
  // Starts at 1 because the first entry has no predecessor. In the order 3, 1, 3, 2 the room
  // before 3 is therefore 1.
  for (size_t i = 1; i < o.size(); ++i)
    if (o[i] == room) return o[i - 1];
  return -1;
}

int32_t Room_Add() {
  const size_t index = g_roomNames.size();
  g_roomNames.push_back(NewRoomName(index));
  g_roomHasName.push_back(true);
  auto* room = new CRoom;
  room->MakeEmptyRecord();
  room->SetName(g_roomNames.back().c_str());
  // The index came from the name arrays, so the table is brought to the same length before the
  // room is stored.
  g_RoomTable.resize(index + 1, nullptr);
  g_RoomTable[index] = room;
  return int32_t(index);
}

bool Room_Assign(int32_t destination, int32_t source) {
  if (!Room_Exists(destination) || !Room_Exists(source)) return false;
  // The replacement is a template like any other: its own copies of the source's
  // placed-instance and tile entries, and no live instances (those are made when the
  // room is entered, from the entries).
  auto* room = new CRoom;
  // The mark is set only while Assign runs; Room_Duplicate leaves it set on its result.
  room->duplicated = true;
  room->Assign(g_RoomTable[size_t(source)], false, false);
  room->duplicated = false;
  // The replacement keeps the destination's name, so lookups by name still find it. The name and
  // the source are both read before the old room is deleted, which also matters when source and
  // destination are the same room.
  room->SetName(g_RoomTable[size_t(destination)]->name.c_str());
  delete g_RoomTable[size_t(destination)];
  g_RoomTable[size_t(destination)] = room;
  return true;
}

int32_t Room_Duplicate(int32_t index) {
  if (!Room_Exists(index)) return -1;
  const size_t n = g_RoomTable.size();
  // Levels the name arrays with the table, so the name pushed next lands at index n, as the room
  // does.
  g_roomNames.resize(n);
  g_roomHasName.resize(n);
  g_roomNames.push_back(NewRoomName(n));
  g_roomHasName.push_back(true);
  auto* room = new CRoom;
  room->duplicated = true;
  room->Assign(g_RoomTable[size_t(index)], false, false);
  room->SetName(g_roomNames.back().c_str());
  g_RoomTable.push_back(room);
  return int32_t(n);
}

// ---- built-ins --------------------------------------------------------------------

namespace {

CRoom* ArgRoom(RValue* args) {
  return Room_Data(VXGetInt32(args, 0));
}

// Null for a missing room or a view number outside 0 to 7, which lets the setters ignore such
// calls and the getters answer defaults.
RoomView* ArgView(CRoom* room, RValue* args, int i) {
  const int32_t v = VXGetInt32(args, i);
  if (!room || v < 0 || v >= kRoomSlots) return nullptr;
  return room->views[v].get();
}

void F_RoomExists(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  r = ArgRoom(a) ? 1.0 : 0.0;
}
void F_RoomGetName(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetString(&r, Room_GetName(VXGetInt32(a, 0)));
}
void F_RoomSetWidth(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (CRoom* room = ArgRoom(a)) room->width = VXGetInt32(a, 1);
}
void F_RoomSetHeight(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (CRoom* room = ArgRoom(a)) room->height = VXGetInt32(a, 1);
}
void F_RoomSetCaption(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (CRoom* room = ArgRoom(a)) {
    const char* text = VXGetString(a, 1);
    // A std::string must not be assigned a null pointer, so missing text becomes an empty caption.
    room->caption = text ? text : "";
  }
}
void F_RoomSetPersistent(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (CRoom* room = ArgRoom(a)) room->persistent = VXGetBool(a, 1);
}
void F_RoomSetBackgroundColour(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (CRoom* room = ArgRoom(a)) {
    room->colour = VXGetUint32(a, 1);
    room->showColour = VXGetBool(a, 2);
  }
}
void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (RoomView* v = ArgView(ArgRoom(a), a, 1)) {
    v->visible = VXGetBool(a, 2);
    v->portX = VXGetInt32(a, 3);
    v->portY = VXGetInt32(a, 4);
    v->portWidth = VXGetInt32(a, 5);
    v->portHeight = VXGetInt32(a, 6);
  }
}
void F_RoomGetViewport(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RoomView* v = ArgView(ArgRoom(a), a, 1);
  // The script gets five elements even when the view does not exist; they are then all 0.
  const double values[5] = {v && v->visible ? 1.0 : 0.0, v ? double(v->portX) : 0.0,
                            v ? double(v->portY) : 0.0, v ? double(v->portWidth) : 0.0,
                            v ? double(v->portHeight) : 0.0};
  // The result's old value is released before the array takes its place.
  RValue_Free(&r);
  RValue_MakeArray(&r);
  for (int i = 0; i < 5; ++i) *RValue_ArrayElementForWrite(&r, i) = values[i];
}
void F_RoomSetViewEnabled(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (CRoom* room = ArgRoom(a)) room->viewsEnabled = VXGetBool(a, 1);
}
void F_RoomAdd(RValue& r, CInstance*, CInstance*, int, RValue*) {
  r = double(Room_Add());
}
void F_RoomDuplicate(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const int32_t n = Room_Duplicate(VXGetInt32(a, 0));
  // A failed duplication gives -1, for which Room_Data answers null, so the views are skipped and
  // the script receives -1.
  if (CRoom* room = Room_Data(n)) {
    for (auto& v : room->views)
      if (v->camera >= 0 && g_RoomClearCameraRoomMark) g_RoomClearCameraRoomMark(v->camera);
  }
  r = double(n);
}
void F_RoomAssign(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (!Room_Assign(VXGetInt32(a, 0), VXGetInt32(a, 1))) VM_ThrowError("Error assigning a room.");
}
void F_RoomInstanceAdd(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  CRoom* room = ArgRoom(a);
  // Answers the new entry's id from AddInstanceEntry, or -1 when there is no such room.
  r = room ? double(room->AddInstanceEntry(float(VXGetReal(a, 1)), float(VXGetReal(a, 2)),
                                           VXGetInt32(a, 3)))
           : -1.0;
}
void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_RoomGetCamera(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RoomView* v = ArgView(ArgRoom(a), a, 1);
  r = v ? double(v->camera) : -1.0;
}
void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (RoomView* v = ArgView(ArgRoom(a), a, 1)) v->camera = VXGetInt32(a, 2);
}

}  // namespace

// The last argument of Function_Add is the number of script arguments, and it must cover the
// highest index the built-in reads: room_set_viewport reads up to a[6], hence 7. The header must
// be loaded before this runs, as it decides whether the viewport and camera functions exist.
void Room_RegisterFunctions() {
  const bool newer = Room_NewerRuntime();
  Function_Add("room_exists", F_RoomExists, 1);
  Function_Add("room_get_name", F_RoomGetName, 1);
  Function_Add("room_set_width", F_RoomSetWidth, 2);
  Function_Add("room_set_height", F_RoomSetHeight, 2);
  Function_Add("room_set_caption", F_RoomSetCaption, 2);
  Function_Add("room_set_persistent", F_RoomSetPersistent, 2);
  Function_Add("room_set_background_colour", F_RoomSetBackgroundColour, 3);
  Function_Add("room_set_background_color", F_RoomSetBackgroundColour, 3);
  if (newer) {
    Function_Add("room_set_viewport", F_RoomSetViewport, 7);
    Function_Add("room_get_viewport", F_RoomGetViewport, 2);
  }
  Function_Add("room_set_view_enabled", F_RoomSetViewEnabled, 2);
  Function_Add("room_add", F_RoomAdd, 0);
  Function_Add("room_duplicate", F_RoomDuplicate, 1);
  Function_Add("room_assign", F_RoomAssign, 2);
  Function_Add("room_instance_add", F_RoomInstanceAdd, 4);
  Function_Add("room_instance_clear", F_RoomInstanceClear, 1);
  if (newer) {
    Function_Add("room_get_camera", F_RoomGetCamera, 2);
    Function_Add("room_set_camera", F_RoomSetCamera, 3);
  }
}
