// Rooms: reading ROOM records, their instances, activation, copying and freeing.
#include "assets/room.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "assets/asset_reader.h"
#include "assets/background.h"
#include "assets/chunk_walker.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "assets/object.h"
#include "assets/room_table.h"
#include "core/hook.h"
#include "core/runtime_flags.h"
#include "core/value_convert.h"
#include "vm/code_object.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"

RoomHooks g_RoomHooks = {};
int32_t g_PendingDestroyCount = 0;
uint64_t g_RoomInstanceListChanges = 0;
int32_t g_RoomLastInstanceId = 100000;
int32_t g_RoomLastTileId = 10000000;

bool Room_NewerRuntime() {
  return g_NewerRuntime;
}

namespace {

void LinkLast(RoomInstanceList* list, CInstance* inst) {
  inst->roomNext = nullptr;
  inst->roomPrev = list->last;
  (list->last ? list->last->roomNext : list->first) = inst;
  list->last = inst;
  ++list->count;
  RoomInstanceList_Changed(list);
}

void Unlink(RoomInstanceList* list, CInstance* inst) {
  if (g_RoomHooks.UnlinkFromList) {
    g_RoomHooks.UnlinkFromList(list, inst);
    return;
  }
  (inst->roomPrev ? inst->roomPrev->roomNext : list->first) = inst->roomNext;
  (inst->roomNext ? inst->roomNext->roomPrev : list->last) = inst->roomPrev;
  inst->roomNext = inst->roomPrev = nullptr;
  --list->count;
  RoomInstanceList_Changed(list);
}

// Smallest depth first; an instance goes after every instance of equal depth.
void InsertByDepth(CRoom* room, CInstance* inst) {
  if (g_RoomHooks.InsertByDepth) {
    g_RoomHooks.InsertByDepth(room, inst);
    return;
  }
  RoomInstanceList* list = &room->active;
  CInstance* after = list->last;
  while (after && after->depth > inst->depth) after = after->roomPrev;
  inst->roomPrev = after;
  inst->roomNext = after ? after->roomNext : list->first;
  (inst->roomNext ? inst->roomNext->roomPrev : list->last) = inst;
  (after ? after->roomNext : list->first) = inst;
  ++list->count;
  RoomInstanceList_Changed(list);
}

// Removing an instance reads most lines of its record (the object base, the lists it is
// in, the loop's record it keeps).
void PrefetchRecord(const CInstance* inst) {
  const char* at = reinterpret_cast<const char*>(inst);
  for (size_t offset = 0; offset < sizeof(CInstance); offset += 64) __builtin_prefetch(at + offset);
}

// And the neighbours in the object lists whose nodes it carries, which it relinks.
void PrefetchListNeighbours(const CInstance* inst) {
  for (const auto& node : inst->objectNodes) {
    if (!node.item) continue;
    if (node.previous) __builtin_prefetch(node.previous);
    if (node.next) __builtin_prefetch(node.next);
  }
}

bool CollectorOn() {
  return g_RoomHooks.CollectorOn && g_RoomHooks.CollectorOn();
}

void DropInstance(CInstance* inst, bool dropRoot) {
  if (!CollectorOn()) {
    delete inst;
    return;
  }
  if (inst->object) inst->object->RemoveInstance(inst);
  // Left to the collector, it no longer names its object, which may be deleted before
  // the instance is freed: no object's lists hold it now to clear it then.
  inst->object = nullptr;
  if (dropRoot && g_RoomHooks.RemoveRoot) g_RoomHooks.RemoveRoot(inst);
}

}  // namespace

CRoom::CRoom() {
  for (auto& b : backgrounds) b = std::make_unique<RoomBackground>();
  for (auto& v : views) v = std::make_unique<RoomView>();
  Reset();
}

CRoom::~CRoom() {
  FreeActiveInstances();
  FreeDeactivatedInstances();
  Call(g_RoomHooks.DestroyLayers, this);
  if (physicsWorld && g_RoomHooks.DestroyPhysicsWorld)
    g_RoomHooks.DestroyPhysicsWorld(physicsWorld);
}

void CRoom::Reset() {
  lastTile = -1;
  caption.clear();
  speed = 30;
  width = 640;
  height = 480;
  persistent = false;
  colour = 0xC0C0C0;
  showColour = true;
  for (auto& b : backgrounds)
    if (b) *b = RoomBackground{};
  viewsEnabled = clearWindow = clearDisplay = false;
  for (auto& v : views) {
    if (!v) continue;
    const int32_t camera = v->camera;
    *v = RoomView{};
    if (!Room_NewerRuntime()) v->camera = camera;
  }
  creationCodeName.clear();
  hasCreationCodeName = false;
  creationCode = nullptr;
  physics = false;
  gravityX = gravityY = 0;
  physicsScale = 0;
  newInstanceIds.clear();
  tiles.clear();
  Call(g_RoomHooks.DestroyLayers, this);
  FreeActiveInstances();
  FreeDeactivatedInstances();
  Call(g_RoomHooks.RTreeDelete, this);
  Call(g_RoomHooks.RTreeRebuild, this);
}

void CRoom::MakeEmptyRecord() {
  ownRecord_ = std::make_unique<uint8_t[]>(kRoomRecordSize);
  std::memset(ownRecord_.get(), 0, kRoomRecordSize);
  record = ownRecord_.get();
  base = record;
  StoreU32(record + 16, 30);
  StoreU32(record + 48, 88);
  StoreU32(record + 52, 92);
  tileEntries.clear();
  instanceEntries.clear();
}

namespace {

// The f32 fields of a record that everything after the load takes for numbers: a damaged
// file's NaN or infinity would reach the conversions to whole pixels.
struct RoomNumberField {
  uint32_t offset;
  const char* name;
};
constexpr RoomNumberField kRoomPhysicsFields[] = {
    {76, "gravity x"}, {80, "gravity y"}, {84, "physics world scale"}, {0, nullptr}};
constexpr RoomNumberField kRoomInstanceFields[] = {
    {20, "x scale"}, {24, "y scale"}, {28, "image speed"}, {40, "image angle"}, {0, nullptr}};
constexpr RoomNumberField kRoomTileFields[] = {{36, "x scale"}, {40, "y scale"}, {0, nullptr}};

// `what` and `id` name the instance or tile; null for the room's own fields.
bool RoomNumbersFinite(const uint8_t* record, const RoomNumberField* fields, const char* room,
                       const char* what, int32_t id) {
  for (const RoomNumberField* f = fields; f->name; ++f) {
    const float v = LoadF32(record + f->offset);
    if (std::isfinite(v)) continue;
    if (what) {
      GameData_ReportDamageAt(record + f->offset, "room %s: %s %d: %s is %g, not a finite number",
                              room, what, id, f->name, double(v));
    } else {
      GameData_ReportDamageAt(record + f->offset, "room %s: %s is %g, not a finite number", room,
                              f->name, double(v));
    }
    return false;
  }
  return true;
}

// The same for the numbers of an instance entry, as bits (all ones in the exponent is a
// NaN or an infinity) without a branch a field: false sends the caller to the check above,
// which names the field.
bool InstanceNumbersFinite(const uint8_t* entry) {
  constexpr uint32_t kExponent = 0x7F800000;
  constexpr size_t kFields = std::size(kRoomInstanceFields) - 1;  // less the closing one
  bool bad = false;
  for (size_t k = 0; k < kFields; ++k)
    bad |= (LoadU32(entry + kRoomInstanceFields[k].offset) & kExponent) == kExponent;
  return !bad;
}

}  // namespace

bool CRoom::LoadFromChunk(uint8_t* rec, const GameImage& image) {
  Reset();
  record = rec;
  base = image.data;
  const uint32_t at = uint32_t(rec - image.data);
  if (!AssetRecord_Check(image, at, 56, "room record")) return false;
  SetName(AssetName_Read(image, image.U32(at)));
  const char* text = AssetName_Read(image, image.U32(at + 4));
  caption = text ? text : "";
  width = image.I32(at + 8);
  height = image.I32(at + 12);
  speed = image.I32(at + 16);
  persistent = image.U32(at + 20) != 0;
  colour = image.U32(at + 24);
  showColour = image.U32(at + 28) != 0;
  const int32_t code = image.I32(at + 32);
  if (g_GameHeader.codePresent) {
    creationCodeName.clear();
    hasCreationCodeName = true;
    if (code != -1) creationCode = new CCode(code, 0);
  }
  const uint16_t flags = LoadU16(rec + 36);
  const int16_t format = int16_t(LoadU16(rec + 38));
  viewsEnabled = flags & 1;
  clearWindow = (flags & 2) != 0;
  clearDisplay = (flags & 4) == 0;
  if (g_GameHeader.version >= 6) {
    if (!AssetRecord_Check(image, at, 88, "room record")) return false;
    physics = image.U32(at + 56) != 0;
    if (physics && !RoomNumbersFinite(rec, kRoomPhysicsFields, name.c_str(), nullptr, 0))
      return false;
    gravityX = Double_SaturateInt32(LoadF32(rec + 76));
    gravityY = Double_SaturateInt32(LoadF32(rec + 80));
    physicsScale = LoadF32(rec + 84);
    if (physics && !(physicsScale > 0.0f)) {
      GameData_ReportDamageAt(rec + 84, "room %s: physics world scale %g is not above 0",
                              name.c_str(), double(physicsScale));
      return false;
    }
    if (physics && g_RoomHooks.CreatePhysicsWorld) {
      const int32_t fps =
          Room_NewerRuntime() ? Double_SaturateInt32(g_GameHeader.gameSpeed) : speed;
      physicsWorld = g_RoomHooks.CreatePhysicsWorld(physicsScale, fps);
      if (physicsWorld && g_RoomHooks.SetPhysicsGravity)
        g_RoomHooks.SetPhysicsGravity(physicsWorld, float(gravityX), float(gravityY));
    }
  }
  std::vector<uint32_t> list;
  if (!AssetList_Read(image, image.U32(at + 40), &list)) return false;
  if (list.size() > kRoomSlots) {
    GameData_ReportDamage("room %s has %zu backgrounds, more than its %d slots", name.c_str(),
                          list.size(), kRoomSlots);
    return false;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    if (!AssetRecord_Check(image, list[i], 40, "room background")) return false;
    const uint32_t e = list[i];
    RoomBackground& b = *backgrounds[i];
    b.visible = image.U32(e) != 0;
    b.foreground = image.U32(e + 4) != 0;
    b.index = image.I32(e + 8);
    b.x = float(image.I32(e + 12));
    b.y = float(image.I32(e + 16));
    b.tileHorizontally = image.U32(e + 20) != 0;
    b.tileVertically = image.U32(e + 24) != 0;
    b.hspeed = float(image.I32(e + 28));
    b.vspeed = float(image.I32(e + 32));
    b.blend = 0xFFFFFF;
    b.alpha = 1.0f;
    if (image.U32(e + 36)) {
      if (CBackground* bg = Background_Data(b.index)) {
        if (bg->width > 0) b.xscale = float(width) / float(bg->width);
        if (bg->height > 0) b.yscale = float(height) / float(bg->height);
      }
    }
  }
  if (!AssetList_Read(image, image.U32(at + 44), &list)) return false;
  if (list.size() > kRoomSlots) {
    GameData_ReportDamage("room %s has %zu views, more than its %d slots", name.c_str(),
                          list.size(), kRoomSlots);
    return false;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    if (!AssetRecord_Check(image, list[i], 56, "room view")) return false;
    const uint32_t e = list[i];
    RoomView& v = *views[i];
    v.visible = image.U32(e) != 0;
    v.viewX = float(image.I32(e + 4));
    v.viewY = float(image.I32(e + 8));
    v.viewWidth = float(image.I32(e + 12));
    v.viewHeight = float(image.I32(e + 16));
    v.portX = image.I32(e + 20);
    v.portY = image.I32(e + 24);
    v.portWidth = image.I32(e + 28);
    v.portHeight = image.I32(e + 32);
    v.hborder = image.I32(e + 36);
    v.vborder = image.I32(e + 40);
    v.hspeed = image.I32(e + 44);
    v.vspeed = image.I32(e + 48);
    v.object = image.I32(e + 52);
    v.angle = 0;
    if (Room_NewerRuntime() && g_RoomHooks.CreateCameraFromView)
      v.camera = g_RoomHooks.CreateCameraFromView(image.data + e);
  }
  const uint32_t instanceList = image.U32(at + 48);
  uint32_t count;
  if (!AssetList_Count(image, instanceList, &count)) return false;
  instanceEntries.clear();
  if (count == 0) {
    StoreU32(rec + 48, 0);
  } else {
    // Sized once for the room: a room of many thousand instances otherwise grows both
    // the entries and the creation-code table many times over while it loads.
    instanceEntries.resize(count);
    Code_ReserveCreationCodes(int64_t(count) * 2);
    // The offsets are read where they lie. Each entry gets its slot numbers written into
    // it: one that overlaps the list (a damaged file) could change offsets not read yet,
    // so from the first such entry on they are read from a copy made before it is written.
    const uint8_t* offsets = image.data + instanceList + 4;
    const uint64_t listBegin = instanceList;
    const uint64_t listEnd = listBegin + 4 + 4 * uint64_t(count);
    std::vector<uint8_t> listCopy;
    for (uint32_t i = 0; i < count; ++i) {
      // The walk waits on each entry's first read: the one some entries ahead is asked
      // for meanwhile (its offset checked, not yet the whole entry).
      constexpr uint32_t kAhead = 64;
      if (i + kAhead < count) {
        const uint32_t ahead = LoadU32(offsets + 4 * (i + kAhead));
        if (ahead < image.length) __builtin_prefetch(image.data + ahead, 1);
      }
      const uint32_t e = LoadU32(offsets + 4 * i);
      if (!image.Has(e, kRoomEntrySize) || !InstanceNumbersFinite(image.data + e)) {
        instanceEntries.resize(i);
        // Says which check refused it.
        if (AssetRecord_Check(image, e, kRoomEntrySize, "room instance"))
          RoomNumbersFinite(image.data + e, kRoomInstanceFields, name.c_str(), "instance",
                            LoadI32(image.data + e + 12));
        return false;
      }
      if (e + uint64_t(kRoomEntrySize) > listBegin && e < listEnd && listCopy.empty()) {
        listCopy.assign(offsets, offsets + 4 * uint64_t(count));
        offsets = listCopy.data();
      }
      uint8_t* entry = image.data + e;
      StoreU32(entry + 16, uint32_t(Code_AddCreationCode(LoadI32(entry + 16), 0)));
      StoreU32(entry + 44, uint32_t(Code_AddCreationCode(LoadI32(entry + 44), 0)));
      instanceEntries[i] = entry;
    }
  }
  if (!AssetList_Read(image, image.U32(at + 52), &list)) return false;
  tileEntries.clear();
  for (uint32_t e : list) {
    if (!AssetRecord_Check(image, e, kRoomEntrySize, "room tile")) return false;
    if (!RoomNumbersFinite(image.data + e, kRoomTileFields, name.c_str(), "tile",
                           LoadI32(image.data + e + 32)))
      return false;
    tileEntries.push_back(image.data + e);
  }
  if (format >= 2 && image.Has(at, 92) && g_RoomHooks.BuildLayers) {
    const uint32_t layers = image.U32(at + 88);
    if (layers) g_RoomHooks.BuildLayers(this, image.data + layers, image);
  }
  if (format >= 3 && image.Has(at, 96) && g_RoomHooks.BuildSequences) {
    const uint32_t sequences = image.U32(at + 92);
    if (sequences) g_RoomHooks.BuildSequences(this, image.data + sequences, image);
  }
  return true;
}

void CRoom::FinishAdding(CInstance* inst, bool layerByDepth) {
  try {
    Call(g_RoomHooks.CreatePhysicsObject, inst, this);
  } catch (...) {
    // A refused body raises its script error from here: the instance still joins the
    // room, without a body, so that it is freed with the room and never left in the
    // collector's table outside every room.
    Join(inst, layerByDepth);
    throw;
  }
  Join(inst, layerByDepth);
}

void CRoom::Join(CInstance* inst, bool layerByDepth) {
  if (CollectorOn() && g_RoomHooks.AddRoot) g_RoomHooks.AddRoot(inst);
  InsertByDepth(this, inst);
  Call(g_RoomHooks.IdMapAdd, inst);
  if (layerByDepth && g_RoomHooks.AddInstanceToLayers) g_RoomHooks.AddInstanceToLayers(this, inst);
  if (CObject* o = inst->object) {
    const uint32_t kept = kObjectCollides | kObjectKeptIndexed;
    if (!(o->flags & kept)) {
      for (CObject* a = o->parent; a; a = a->parent)
        if (a->flags & kept) {
          o->flags |= kObjectKeptIndexed;
          break;
        }
    }
  }
  Call(g_RoomHooks.RTreeAdd, this, inst);
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t depth, int32_t objectIndex) {
  auto* inst = new CInstance(x, y, ++g_RoomLastInstanceId, objectIndex, true);
  inst->depth = float(depth);
  FinishAdding(inst, true);
  return inst;
}

void CRoom::AddInstance(CInstance* inst) {
  FinishAdding(inst, true);
}

void CRoom::RemoveInstance(CInstance* inst, bool dropRoot) {
  Call(g_RoomHooks.RemoveInstanceFromLayers, this, inst);
  Call(g_RoomHooks.IdMapRemove, inst);
  // The list it is in, not its deactivation flag: an instance deactivated or activated
  // during this step changes lists only when the step's activation changes are done.
  Unlink(inst->instanceFlags & kInstanceInDeactivatedList ? &deactivated : &active, inst);
  DropInstance(inst, dropRoot);
}

void CRoom::UnlinkInstance(CInstance* inst) {
  bool found = false;
  for (CInstance* i = deactivated.first; i && !found; i = i->roomNext) found = i == inst;
  Unlink(found ? &deactivated : &active, inst);
  if (CollectorOn() && g_RoomHooks.RemoveRoot) g_RoomHooks.RemoveRoot(inst);
}

void CRoom::FreeList(RoomInstanceList* list, bool isActive) {
  while (CInstance* inst = list->first) {
    Unlink(list, inst);
    Call(g_RoomHooks.RemoveInstanceFromLayers, this, inst);
    Call(g_RoomHooks.IdMapRemove, inst);
    if (isActive && g_RoomHooks.RemoveFromPendingLists) g_RoomHooks.RemoveFromPendingLists(inst);
    DropInstance(inst, true);
  }
  *list = RoomInstanceList{};
  RoomInstanceList_Changed(list);
}

void CRoom::FreeActiveInstances() {
  FreeList(&active, true);
}

void CRoom::FreeDeactivatedInstances() {
  FreeList(&deactivated, false);
}

void CRoom::RunPersistentCleanUp() {
  if (!g_RoomHooks.PerformEvent) return;
  for (CInstance* i = active.first; i; i = i->roomNext)
    if (i->instanceFlags & kInstancePersistent) g_RoomHooks.PerformEvent(i, 12, 0);
}

void CRoom::RemoveDestroyedInstances() {
  const bool dropIndex = g_PendingDestroyCount > 250;
  if (dropIndex && g_RoomHooks.RTreeDelete) g_RoomHooks.RTreeDelete(this);
  if (dropIndex && !CollectorOn()) {
    RemoveDestroyedInBatch();
  } else {
    for (RoomInstanceList* list : {&active, &deactivated}) {
      for (CInstance* i = list->first; i && g_PendingDestroyCount > 0;) {
        CInstance* next = i->roomNext;
        // A large room's instances lie all over memory: what the removal of the next ones
        // reads is asked for while this one goes, in stages (what is asked for at one
        // step is read at the next to find what to ask for then).
        if (next) {
          if (CInstance* after = next->roomNext) {
            if (CInstance* third = after->roomNext) {
              if (CInstance* fourth = third->roomNext) PrefetchRecord(fourth);
              PrefetchListNeighbours(third);
              VXObject_PrefetchSlot(third);
              Call(g_RoomHooks.IdMapPrefetch, third, 0);
            }
            Call(g_RoomHooks.IdMapPrefetch, after, 1);
          }
          Call(g_RoomHooks.IdMapPrefetch, next, 2);
        }
        if (i->instanceFlags & kInstanceDestroyed) {
          Call(g_RoomHooks.RemoveFromPendingLists, i);
          RemoveInstance(i, true);
          --g_PendingDestroyCount;
        }
        i = next;
      }
    }
  }
  if (dropIndex && g_RoomHooks.RTreeRebuild) g_RoomHooks.RTreeRebuild(this);
  g_PendingDestroyCount = 0;
}

// How far ahead a pass over a batch of instances asks for what it reads: the line of the
// flags of each instance in the lists' order, and whole records in memory order.
constexpr size_t kBatchAhead = 32;
constexpr size_t kRecordsAhead = 4;

void CRoom::RemoveDestroyedInBatch() {
  // The instances that the walk of RemoveDestroyedInstances would remove, in its order.
  static std::vector<CInstance*> batch;
  batch.clear();
  int32_t pending = g_PendingDestroyCount;
  for (RoomInstanceList* list : {&active, &deactivated}) {
    if (pending <= 0) break;
    // Where the game loop's depth index vouches for the list, its runs of equal depth are
    // followed side by side, their misses overlapping; otherwise the links one by one.
    if (g_RoomHooks.GatherFlagged) {
      const size_t had = batch.size();
      batch.resize(had + size_t(list->count));
      const int32_t got =
          g_RoomHooks.GatherFlagged(list, kInstanceDestroyed, pending, batch.data() + had);
      batch.resize(had + size_t(std::max(got, 0)));
      if (got >= 0) {
        pending -= got;
        continue;
      }
    }
    for (CInstance* i = list->first; i && pending > 0; i = i->roomNext) {
      // The next one's line of links and flags.
      if (CInstance* ahead = i->roomNext) __builtin_prefetch(&ahead->roomNext);
      if (i->instanceFlags & kInstanceDestroyed) {
        batch.push_back(i);
        --pending;
      }
    }
  }
  // What leaves a trace of the order it is done in goes in the lists' order: the layer
  // elements (a layer that empties goes), the collector's slots (handed out again last
  // given first) and the physics bodies (the world hands out what they free). The rest
  // (the id map, the pending, room and object lists, the slot table's entries) ends the
  // same in any order, and is done walking the records forwards, which lets the memory
  // system stream them, with each one's neighbours in those lists (made just before or
  // after it) at hand. So the pass in the lists' order reads only the line of the flags,
  // which the gathering just read: the slots taken out in memory order are put back
  // from a note of their places, and the instances with a body are freed last, in the
  // lists' order.
  const size_t count = batch.size();
  for (size_t n = 0; n < count; ++n) {
    if (n + kBatchAhead < count) __builtin_prefetch(&batch[n + kBatchAhead]->instanceFlags);
    Call(g_RoomHooks.RemoveInstanceFromLayers, this, batch[n]);
  }
  static std::vector<uint32_t> places;
  static std::vector<int32_t> slots;
  static std::vector<std::pair<uint32_t, CInstance*>> bodies;
  places.resize(count);
  slots.resize(count);
  bodies.clear();
  if (!Instance_OrderByMemory(batch.data(), count, places.data()))
    for (size_t n = 0; n < count; ++n) places[n] = uint32_t(n);
  for (size_t n = 0; n < count; ++n) {
    if (n + kRecordsAhead < count) {
      PrefetchRecord(batch[n + kRecordsAhead]);
      Call(g_RoomHooks.IdMapPrefetch, batch[n + kRecordsAhead], 0);
      // The neighbours in the id map's bucket are instances made 512 ids away, far
      // ahead in memory: asked for once the record that links to them is at hand.
      Call(g_RoomHooks.IdMapPrefetch, batch[n + kRecordsAhead / 2], 1);
      VXObject_PrefetchSlot(batch[n + kRecordsAhead / 2]);
    }
    CInstance* i = batch[n];
    slots[places[n]] = VXObject_TakeOutOfSlotTable(i);
    i->slotIndex = -1;
    Call(g_RoomHooks.RemoveFromPendingLists, i);
    Call(g_RoomHooks.IdMapRemove, i);
    Unlink(i->instanceFlags & kInstanceInDeactivatedList ? &deactivated : &active, i);
    if (i->physicsObject) {
      bodies.emplace_back(places[n], i);
    } else {
      delete i;
    }
  }
  for (size_t n = 0; n < count; ++n) VXObject_GiveBackSlot(slots[n]);
  std::sort(bodies.begin(), bodies.end());
  for (const auto& [place, i] : bodies) delete i;
  g_PendingDestroyCount -= int32_t(count);
}

void CRoom::UpdateActiveLists() {
  for (CInstance* i = deactivated.first; i;) {
    CInstance* next = i->roomNext;
    if (!(i->instanceFlags & kInstanceDeactivated)) {
      Unlink(&deactivated, i);
      InsertByDepth(this, i);
      i->instanceFlags &= ~kInstanceInDeactivatedList;
      if (i->object) i->object->AddInstance(i);
      Call(g_RoomHooks.UpdateInstanceActivation, this, i);
    }
    i = next;
  }
  for (CInstance* i = active.first; i;) {
    CInstance* next = i->roomNext;
    if (i->instanceFlags & kInstanceDeactivated) {
      Unlink(&active, i);
      LinkLast(&deactivated, i);
      if (i->object) i->object->RemoveInstance(i);
      i->instanceFlags |= kInstanceInDeactivatedList;
      Call(g_RoomHooks.UpdateInstanceActivation, this, i);
    }
    i = next;
  }
}

namespace {

uint8_t* CopyEntry(std::vector<std::unique_ptr<uint8_t[]>>* owned, const uint8_t* entry) {
  owned->push_back(std::make_unique<uint8_t[]>(kRoomEntrySize));
  std::memcpy(owned->back().get(), entry, kRoomEntrySize);
  return owned->back().get();
}

}  // namespace

void CRoom::Assign(CRoom* src, bool resetFirst, bool createInstances) {
  if (resetFirst) Reset();
  if (!src) return;
  caption = src->caption;
  creationCodeName = src->creationCodeName;
  hasCreationCodeName = src->hasCreationCodeName;
  width = src->width;
  height = src->height;
  speed = src->speed;
  persistent = src->persistent;
  colour = src->colour;
  showColour = src->showColour;
  creationCode = src->creationCode;
  physics = src->physics;
  gravityX = src->gravityX;
  gravityY = src->gravityY;
  physicsScale = src->physicsScale;
  for (int i = 0; i < kRoomSlots; ++i) *backgrounds[i] = *src->backgrounds[i];
  viewsEnabled = src->viewsEnabled;
  clearWindow = src->clearWindow;
  clearDisplay = src->clearDisplay;
  for (int i = 0; i < kRoomSlots; ++i) {
    *views[i] = *src->views[i];
    if (Room_NewerRuntime()) {
      views[i]->camera = src->views[i]->camera >= 0 && g_RoomHooks.DuplicateCamera
                             ? g_RoomHooks.DuplicateCamera(src->views[i]->camera)
                             : -1;
    }
  }
  if (src->physicsWorld && g_RoomHooks.CopyPhysicsWorld)
    physicsWorld = g_RoomHooks.CopyPhysicsWorld(src->physicsWorld);
  Call(g_RoomHooks.CopyLayers, this, src);
  if (!duplicated) {
    record = src->record;
    base = src->base;
    instanceEntries = src->instanceEntries;
    tileEntries = src->tileEntries;
  } else {
    MakeEmptyRecord();
    if (src->record) StoreU32(record + 16, LoadU32(src->record + 16));
    for (uint8_t* e : src->instanceEntries) instanceEntries.push_back(CopyEntry(&owned_, e));
    for (uint8_t* e : src->tileEntries) tileEntries.push_back(CopyEntry(&owned_, e));
  }
  if (createInstances && src->record) {
    newInstanceIds.clear();
    newInstanceIds.reserve(instanceEntries.size());
    for (uint8_t* e : instanceEntries) {
      const int32_t object = LoadI32(e + 8), id = LoadI32(e + 12);
      if (object < 0) continue;
      if (g_RoomHooks.IsCarriedOver && g_RoomHooks.IsCarriedOver(id)) continue;
      auto* inst = new CInstance(float(LoadI32(e)), float(LoadI32(e + 4)), id, object, true);
      inst->image_xscale = LoadF32(e + 20);
      inst->image_yscale = LoadF32(e + 24);
      inst->image_speed = LoadF32(e + 28);
      inst->image_index = float(LoadI32(e + 32));
      const uint32_t c = LoadU32(e + 36);
      inst->image_blend = c & 0xFFFFFF;
      inst->image_alpha = float(c >> 24) / 255.0f;
      inst->image_angle = LoadF32(e + 40);
      const bool simple = inst->image_xscale == 1.0f && inst->image_yscale == 1.0f &&
                          inst->image_angle == 0.0f && inst->image_blend == 0xFFFFFF &&
                          inst->image_alpha == 1.0f;
      if (simple) {
        inst->instanceFlags |= kInstanceSimpleDraw;
      } else {
        inst->instanceFlags &= ~kInstanceSimpleDraw;
      }
      if (CObject* o = inst->object) inst->depth = float(o->depth);
      Call(g_RoomHooks.SetEventObject, object);
      bool onLayer = g_RoomHooks.AddInstanceToElementLayer &&
                     g_RoomHooks.AddInstanceToElementLayer(this, inst);
      (void)onLayer;
      FinishAdding(inst, false);
      newInstanceIds.push_back(id);
    }
    tiles.clear();
    for (uint8_t* e : tileEntries) {
      RoomTile t;
      t.x = float(LoadI32(e));
      t.y = float(LoadI32(e + 4));
      t.background = LoadI32(e + 8);
      t.left = LoadI32(e + 12);
      t.top = LoadI32(e + 16);
      t.width = LoadI32(e + 20);
      t.height = LoadI32(e + 24);
      t.depth = float(LoadI32(e + 28));
      t.id = LoadI32(e + 32);
      t.xscale = LoadF32(e + 36);
      t.yscale = LoadF32(e + 40);
      const uint32_t c = LoadU32(e + 44);
      t.blend = c & 0xFFFFFF;
      t.alpha = float(c >> 24) / 255.0f;
      t.visible = true;
      tiles.push_back(t);
    }
  } else if (!duplicated) {
    tiles = src->tiles;
  }
  for (CInstance* from = src->active.first; from; from = from->roomNext) {
    auto* inst = new CInstance(from->x, from->y, from->id, g_ObjectInternalIndex, false);
    Call(g_RoomHooks.CopyInstance, inst, from, true);
    if (CollectorOn() && g_RoomHooks.AddRoot) g_RoomHooks.AddRoot(inst);
    InsertByDepth(this, inst);
    Call(g_RoomHooks.IdMapAdd, inst);
  }
  for (CInstance* from = src->deactivated.first; from; from = from->roomNext) {
    auto* inst = new CInstance(from->x, from->y, from->id, g_ObjectInternalIndex, false);
    Call(g_RoomHooks.CopyInstance, inst, from, false);
    inst->instanceFlags |= kInstanceInDeactivatedList;
    LinkLast(&deactivated, inst);
    Call(g_RoomHooks.IdMapAdd, inst);
  }
}

void CRoom::Clear() {
  // Clean-up events of the instances run with this room current.
  CRoom* previous = g_RunRoom;
  g_RunRoom = this;
  if (Room_NewerRuntime()) {
    if (g_RoomHooks.PerformEvent) {
      for (CInstance* i = active.first; i; i = i->roomNext)
        if (!(i->instanceFlags & (kInstanceDestroyed | kInstanceDeactivated | kInstancePersistent)))
          g_RoomHooks.PerformEvent(i, 12, 0);
    }
    if (g_RoomHooks.ForEachCarriedOver) {
      g_RoomHooks.ForEachCarriedOver(
          [](CInstance* inst, void* room) {
            auto* r = static_cast<CRoom*>(room);
            for (CInstance* i = r->active.first; i; i = i->roomNext)
              if (i == inst) {
                r->RemoveInstanceKeepObject(inst);
                return;
              }
          },
          this);
    }
  }
  owned_.clear();
  instanceEntries.clear();
  tileEntries.clear();
  if (duplicated) record = nullptr;
  caption.clear();
  creationCodeName.clear();
  Reset();
  if (physicsWorld && g_RoomHooks.DestroyPhysicsWorld)
    g_RoomHooks.DestroyPhysicsWorld(physicsWorld);
  physicsWorld = nullptr;
  g_RunRoom = previous == this ? nullptr : previous;
}

int32_t CRoom::AddTile(const RoomTile& tile) {
  if (tiles.size() == tiles.capacity()) tiles.reserve(tiles.size() + 10);
  tiles.push_back(tile);
  tiles.back().id = ++g_RoomLastTileId;
  lastTile = int32_t(tiles.size()) - 1;
  return lastTile;
}

int32_t CRoom::AddInstanceEntry(float x, float y, int32_t objectIndex) {
  uint8_t entry[kRoomEntrySize] = {};
  // Any number a script gives (NaN and the infinities too) goes in as script numbers
  // become integers: truncated, its low 32 bits kept.
  StoreU32(entry, uint32_t(Double_TruncInt64(x)));
  StoreU32(entry + 4, uint32_t(Double_TruncInt64(y)));
  StoreU32(entry + 8, uint32_t(objectIndex));
  const int32_t id = ++g_RoomLastInstanceId;
  StoreU32(entry + 12, uint32_t(id));
  // No creation or pre-creation code: slot 0 would be the first placed instance's code.
  StoreU32(entry + 16, 0xFFFFFFFFu);
  StoreU32(entry + 44, 0xFFFFFFFFu);
  const float one = 1.0f;
  std::memcpy(entry + 20, &one, 4);
  std::memcpy(entry + 24, &one, 4);
  std::memcpy(entry + 28, &one, 4);
  StoreU32(entry + 36, 0xFFFFFFFFu);
  // The list is the room's own from now on, even when it shared the template's.
  std::vector<uint8_t*> own;
  for (uint8_t* e : instanceEntries) own.push_back(CopyEntry(&owned_, e));
  instanceEntries = std::move(own);
  instanceEntries.push_back(CopyEntry(&owned_, entry));
  if (!record) MakeEmptyRecord();
  return id;
}

void CRoom::InsertInstanceByDepth(CInstance* instance) {
  InsertByDepth(this, instance);
}

void CRoom::AppendDeactivated(CInstance* instance) {
  LinkLast(&deactivated, instance);
}

void CRoom::AddSequenceElementId(int32_t id) {
  sequenceElementIds.push_back(id);
}

void CRoom::RemoveSequenceElementId(int32_t id) {
  for (size_t i = 0; i < sequenceElementIds.size(); ++i) {
    if (sequenceElementIds[i] == id) {
      sequenceElementIds[i] = sequenceElementIds.back();
      sequenceElementIds.pop_back();
      return;
    }
  }
}

void CRoom::ScrollBackgrounds() {
  for (auto& b : backgrounds) {
    if (!b) continue;
    b->x += b->hspeed;
    b->y += b->vspeed;
  }
}

void CRoom::StepLayers() {
  if (Room_NewerRuntime() && g_RoomHooks.StepLayers) g_RoomHooks.StepLayers(this);
}

void CRoom::SortTilesByDepth() {
  bool ordered = true;
  for (size_t i = 1; i < tiles.size() && ordered; ++i)
    ordered = tiles[i - 1].depth >= tiles[i].depth;
  if (ordered) return;
  for (size_t i = 1; i < tiles.size(); ++i) {
    RoomTile t = tiles[i];
    size_t j = i;
    while (j > 0 && tiles[j - 1].depth < t.depth) {
      tiles[j] = tiles[j - 1];
      --j;
    }
    tiles[j] = t;
  }
}

void Resource_MarkSpriteInstancesDirty(int32_t sprite) {
  if (!g_RunRoom) return;
  for (RoomInstanceList* list : {&g_RunRoom->active, &g_RunRoom->deactivated}) {
    for (CInstance* i = list->first; i; i = i->roomNext) {
      if (i->sprite_index != sprite) continue;
      i->instanceFlags |= 0x8;  // bounding box dirty
      Call(g_RoomHooks.MarkInstanceDirty, i);
    }
  }
}
