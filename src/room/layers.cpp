// The layer manager: pools, ids, layer order and element placement.
#include "room/layers.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "assets/game_file.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/func_math.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "room/layer_instances.h"
#include "room/script_root.h"
#include "run/instance_commands.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/object_base.h"
#include "vm/runtime_error.h"

// Keeps a room's layers in a list sorted by ascending depth and each layer's elements in a list of
// their own, with records drawn from per-type pools. Creating takes a record, gives it an id,
// links it and maps the id; removal undoes these steps and then returns the record to its pool. A
// room's set is created on first need, and its pending layers are built before it is handed out.
// The ids come from global counters shared by all rooms. Lists, id maps and the back pointers of
// elements and instances must change together, because lookups trust whichever one they read.
int32_t g_LayerIdCounter = 0;
// Lower bound for new layer ids: NextLayerId continues from the larger of this and the counter, so
// ids at or below the floor are not handed out.
int32_t g_LayerIdFloor = 0;
// Holds the next element id to give, so the first element gets 0. The layer counter holds the last
// id given instead, so the first layer gets 1 when the floor is 0.
int32_t g_LayerElementIdCounter = 0;
// -1 means no target, in which case RoomLayers_GetTargetRoom answers with the running room.
int32_t g_LayerTargetRoom = -1;
bool g_LayerForceDepth = false;
float g_LayerForcedDepth = 0;
uint32_t g_LayerTileMask = 0x7FFFFFFF;
// Removal of an instance element calls through this pointer, so the way instances are destroyed
// can be swapped without touching the element code.
void (*g_LayerDestroyInstance)(CInstance* instance) = Command_InstanceDestroy;

namespace {

// One pool per record type: records come from blocks of the growth count, one block per
// refill, are made in place as first handed out, then handed out last-returned first,
// reset on return and kept until the pools go. The growth count doubles after each
// refill.
struct RecordBlock {
  void* at;
  size_t bytes;
  // Decides which call gives the block back in RoomLayers_ReleaseSpareBlocks, so it has to travel
  // with the block into the spare list.
  bool bulk;  // a bulk block of the memory manager, else one of its ordinary blocks
};

// Blocks from this size up are the memory manager's bulk blocks, on huge pages where the
// system gives them: a large room's layers take hundreds of megabytes of elements at once,
// and faulting them in a small page at a time cost as much as making them.
constexpr size_t kBulkRecordBlockBytes = size_t(2) << 20;

struct RecordPool {
  std::vector<void*> free;  // the back is the first of the free list
  std::vector<RecordBlock> blocks;
  // Memory from here on holds no constructed object. Take constructs a record as it advances this
  // pointer, so nothing may read or destroy what lies beyond it.
  uint8_t* fresh = nullptr;  // the next record of the newest block not made yet
  int32_t freshLeft = 0;
  // Record count of the next block, not of the current one. Zero means the pool has not been
  // started, and Refill then falls back to the initial count.
  int32_t growth = 0;
};

constexpr int kPoolCount = 10;  // 0 layers, 1..8 element kinds, 9 tile blocks
// Indexed by pool number. Pool 0 starts with a block of 32 layers, and its later blocks hold 64,
// 128 and so on.
constexpr int32_t kInitialCounts[kPoolCount] = {32, 32, 256, 32, 64, 32, 32, 1024, 32, 32};
// Both tables live to the very end of the process, never destroyed: the blocks they hold
// stay reachable, and are not taken for leaks, however the process ends.
RecordPool* const g_Pools = new RecordPool[kPoolCount];
bool g_PoolsReady = false;
// The blocks of pools that went, kept for the pools made after them (the memory of a
// block, once touched, is not asked of the system again), by pool.
std::vector<RecordBlock>* const g_SpareBlocks = new std::vector<RecordBlock>[kPoolCount];

// Calls visit with a null pointer of the pool's record type.
template <typename F>
void WithPoolType(int pool, F&& visit) {
  // The pointer passed on carries a type and nothing else: a visitor may use sizeof(*type) or
  // decltype, which do not evaluate it, but must not read through it. Any number without a case of
  // its own ends up as a tile block, so callers check the range first.
  switch (pool) {
    case 0:
      return visit(static_cast<CLayer*>(nullptr));
    case kLayerElementBackground:
      return visit(static_cast<CLayerBackgroundElement*>(nullptr));
    case kLayerElementInstance:
      return visit(static_cast<CLayerInstanceElement*>(nullptr));
    case kLayerElementOldTilemap:
      return visit(static_cast<CLayerOldTilemapElement*>(nullptr));
    case kLayerElementSprite:
      return visit(static_cast<CLayerSpriteElement*>(nullptr));
    case kLayerElementTilemap:
      return visit(static_cast<CLayerTilemapElement*>(nullptr));
    case kLayerElementParticle:
      return visit(static_cast<CLayerParticleElement*>(nullptr));
    case kLayerElementTile:
      return visit(static_cast<CLayerTileElement*>(nullptr));
    case kLayerElementSequence:
      return visit(static_cast<CLayerSequenceElement*>(nullptr));
    default:
      return visit(static_cast<LayerTileBlock*>(nullptr));
  }
}

// Records sit side by side in their block: a record's size is a multiple of its
// alignment, which the memory manager's blocks meet.
size_t RecordSizeOfPool(int pool) {
  size_t size = 0;
  WithPoolType(pool, [&](auto* type) { size = sizeof(*type); });
  return size;
}

// The pool number doubles as the element kind, and pools 0 and 9 are left out because their
// records are not elements. The cast from void* needs CLayerElementBase to sit at the very start
// of each element record.
void SetElementType(int pool, void* p) {
  if (pool >= kLayerElementBackground && pool <= kLayerElementSequence)
    static_cast<CLayerElementBase*>(p)->type = pool;
}

void ResetRecordOfPool(int pool, void* p) {
  WithPoolType(pool, [p](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    *static_cast<T*>(p) = T();
  });
  // Assigning a fresh T() overwrites the kind as well, so it is stamped again. Without it a reused
  // element could go back to the wrong pool, since RoomLayers_FreeElement picks the pool by this
  // field.
  SetElementType(pool, p);
}

// A new block of the growth count; its records are made as they are handed out, in
// the order they sit in it.
void Refill(int pool) {
  RecordPool& rp = g_Pools[pool];
  // Reached when a record is taken from a pool that RoomLayers_InitPools has not set up, for
  // instance after RoomLayers_FreePools reset it.
  if (rp.growth <= 0) rp.growth = kInitialCounts[pool];
  const size_t bytes = RecordSizeOfPool(pool) * size_t(rp.growth);
  // The smallest spare block that is large enough, else a new one.
  std::vector<RecordBlock>& spare = g_SpareBlocks[pool];
  size_t best = spare.size();
  for (size_t k = 0; k < spare.size(); ++k)
    if (spare[k].bytes >= bytes && (best == spare.size() || spare[k].bytes < spare[best].bytes))
      best = k;
  RecordBlock block;
  if (best < spare.size()) {
    block = spare[best];
    // The last entry fills the hole, which avoids shifting the rest; the order of spare blocks
    // carries no meaning.
    spare[best] = spare.back();
    spare.pop_back();
  } else {
    const bool bulk = bytes >= kBulkRecordBlockBytes;
    void* at = bulk ? MemoryManager_TakeBulkBlock(bytes)
                    : MemoryManager_Alloc(uint32_t(bytes), __FILE__, __LINE__, false);
    if (!at) throw std::bad_alloc();
    // The real size is kept. A reused spare block may be larger than this refill asks for, and it
    // keeps that larger size when it becomes spare again.
    block = {at, bytes, bulk};
  }
  rp.blocks.push_back(block);
  // Overwriting the fresh pointer loses nothing, because Take refills only once the previous block
  // has no unmade records left.
  rp.fresh = static_cast<uint8_t*>(block.at);
  rp.freshLeft = rp.growth;
  // Doubles after freshLeft has taken the old value: a pool starting at 32 has 32 fresh records
  // and a growth of 64 after its first refill.
  rp.growth *= 2;
}

// A record of the pool, whose record type is T.
template <typename T>
T* Take(int pool) {
  RecordPool& rp = g_Pools[pool];
  // Returned records come first and need no construction, since Give already reset them to their
  // default state.
  if (!rp.free.empty()) {
    void* p = rp.free.back();
    rp.free.pop_back();
    return static_cast<T*>(p);
  }
  if (rp.freshLeft == 0) Refill(pool);
  void* p = rp.fresh;
  // The step is sizeof(T) while Refill sized the block by the pool number, so T must be the type
  // WithPoolType gives for this pool. A mismatch would make records overlap or run past the block.
  rp.fresh += sizeof(T);
  --rp.freshLeft;
  T* record = new (p) T();
  SetElementType(pool, record);
  return record;
}

void DestroyRecordOfPool(int pool, void* p) {
  WithPoolType(pool, [p](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    static_cast<T*>(p)->~T();
  });
}

// The record is reset but stays constructed while it waits in the free list. Whatever it owns
// through raw pointers must be released before this call, because the reset simply overwrites
// them.
void Give(int pool, void* p) {
  ResetRecordOfPool(pool, p);
  g_Pools[pool].free.push_back(p);
}

// A name may point into the loaded game file, which owns that memory, or be a copy made by
// CopyName. Only the latter belongs to the layer and is freed.
void FreeName(const char* name) {
  if (name && !GameFile_ContainsPointer(name)) MemoryManager_Free(const_cast<char*>(name));
}

char* CopyName(const char* name) {
  if (!name) return nullptr;
  const size_t n = std::strlen(name) + 1;
  char* c = static_cast<char*>(MemoryManager_Alloc(uint32_t(n), __FILE__, __LINE__, false));
  std::memcpy(c, name, n);
  return c;
}

}  // namespace

void RoomLayers_FreePools() {
  // Records still handed out go with their blocks: the rooms gave theirs back first.
  // The blocks stay for the next pools.
  for (int i = 0; i < kPoolCount; ++i) {
    // Only records in the free list are known to be constructed and unused. Fresh ones were never
    // made, so running a destructor on them would be wrong.
    for (void* p : g_Pools[i].free) DestroyRecordOfPool(i, p);
    for (const RecordBlock& block : g_Pools[i].blocks) g_SpareBlocks[i].push_back(block);
    // Sets growth back to 0 and drops the fresh pointer, so the pool no longer refers to blocks
    // that now belong to the spare list.
    g_Pools[i] = RecordPool{};
  }
  g_PoolsReady = false;
}

// Touches spare blocks alone, not those of running pools, so it gives back the pools' memory only
// after RoomLayers_FreePools has moved their blocks here.
void RoomLayers_ReleaseSpareBlocks() {
  for (int i = 0; i < kPoolCount; ++i) {
    std::vector<RecordBlock>& spare = g_SpareBlocks[i];
    for (const RecordBlock& block : spare) {
      if (block.bulk) {
        MemoryManager_GiveBulkBlock(block.at, block.bytes);
      } else {
        MemoryManager_Free(block.at);
      }
    }
    spare.clear();
    spare.shrink_to_fit();
  }
}

void RoomLayers_InitPools() {
  if (!g_PoolsReady) {
    for (int i = 0; i < kPoolCount; ++i) {
      g_Pools[i].growth = kInitialCounts[i];
      Refill(i);
    }
    g_PoolsReady = true;
  }
  // Stands outside the check on purpose of effect: the mask returns to its default on each call,
  // even when the pools were already set up.
  g_LayerTileMask = 0x7FFFFFFF;
}

bool RoomLayers_PoolsReady() {
  return g_PoolsReady;
}

// The free count adds returned records and unmade ones. Right after setup, kind 0 reports 32 free
// and a growth of 64. A kind out of range is answered as kind 0.
void RoomLayers_PoolState(int32_t kind, int32_t* freeCount, int32_t* growth) {
  if (kind < 0 || kind >= kPoolCount) kind = 0;
  *freeCount = int32_t(g_Pools[kind].free.size()) + g_Pools[kind].freshLeft;
  *growth = g_Pools[kind].growth;
}

CLayer* RoomLayers_NewLayerRecord() {
  return Take<CLayer>(0);
}

// Releases what the layer owns, but neither unlinks nor unmaps it: the caller does that first, or
// the room's list and map would lead to a recycled record. Its elements are not freed here either.
void RoomLayers_FreeLayerRecord(CLayer* layer) {
  if (!layer) return;
  FreeName(layer->name);
  RValue_Free(&layer->beginScript);
  RValue_Free(&layer->endScript);
  // The proxy has to let go of the layer before the record returns to the pool, where the next
  // layer created may receive the same address.
  if (layer->proxy) Layer_DetachGCProxy(layer->proxy);
  layer->proxy = nullptr;
  Give(0, layer);
}

CLayerElementBase* RoomLayers_NewElement(int32_t kind) {
  if (kind < kLayerElementBackground || kind > kLayerElementSequence) return nullptr;
  void* e = nullptr;
  WithPoolType(kind, [&](auto* type) { e = Take<std::remove_pointer_t<decltype(type)>>(kind); });
  return static_cast<CLayerElementBase*>(e);
}

void RoomLayers_FreeElement(CLayerElementBase* element) {
  // The kind is passed by value, so the reset inside Give cannot change which pool receives the
  // record.
  if (element) Give(element->type, element);
}

LayerTileBlock* RoomLayers_NewTileBlock() {
  return Take<LayerTileBlock>(9);
}
void RoomLayers_FreeTileBlock(LayerTileBlock* block) {
  if (block) Give(9, block);
}

RoomLayerSet::~RoomLayerSet() {
  // Frees the array of pointers only; the elements they point to belong to the pools.
  MemoryManager_Free(idRun);
}

namespace {
// The place of an id in the set's run of ids; the run's length or more when outside it.
uint32_t IdRunIndex(const RoomLayerSet* set, int32_t id) {
  // Unsigned arithmetic folds both bounds into one comparison. With a run starting at 100, id 105
  // gives 5, while id 99 wraps to 4294967295 and so fails the test against the length. A set
  // without a run has length 0, so each id counts as outside.
  return uint32_t(id) - uint32_t(set->idRunFirst);
}
}  // namespace

// An id lives in exactly one place: the array if it falls in the run, else the hash map. Mapping,
// unmapping and lookup must apply the same test, or an element becomes unreachable.
void RoomLayers_MapElement(RoomLayerSet* set, CLayerElementBase* e) {
  const uint32_t i = IdRunIndex(set, e->id);
  if (i < set->idRunLength)
    set->idRun[i] = e;
  else
    set->elementMap.Insert(e->id, e);
}

void RoomLayers_UnmapElementId(RoomLayerSet* set, int32_t id) {
  const uint32_t i = IdRunIndex(set, id);
  if (i < set->idRunLength)
    set->idRun[i] = nullptr;
  else
    set->elementMap.DeleteSlot(set->elementMap.FindSlot(id));
}

CLayerElementBase* RoomLayers_MappedElement(RoomLayerSet* set, int32_t id) {
  const uint32_t i = IdRunIndex(set, id);
  if (i < set->idRunLength) return set->idRun[i];
  CLayerElementBase** found = set->elementMap.Find(id);
  return found ? *found : nullptr;
}

// Must come before elements are mapped. Ids already in the hash map would be missed once their
// range belonged to the run, which is why a map with entries refuses the reservation. Refusal is
// harmless: the length stays 0 and ids go to the hash map.
void RoomLayers_ReserveIdRun(RoomLayerSet* set, int32_t first, uint32_t length) {
  // A run longer than one block of the memory manager can hold stays in the hash map.
  if (set->idRun || set->elementMap.count != 0 || length == 0 ||
      length > (UINT32_MAX / 2) / sizeof(CLayerElementBase*))
    return;
  set->idRun = static_cast<CLayerElementBase**>(
      MemoryManager_Alloc(uint32_t(length * sizeof(CLayerElementBase*)), __FILE__, __LINE__, true));
  if (!set->idRun) return;
  set->idRunFirst = first;
  set->idRunLength = length;
}

RoomLayerSet* RoomLayers_Set(CRoom* room) {
  if (!room) return nullptr;
  if (!room->layers) room->layers = new RoomLayerSet();
  auto* set = static_cast<RoomLayerSet*>(room->layers);
  // Pending layers are built before the set is returned, so callers of this function and of
  // RoomLayers_Existing see finished lists. The difference is that RoomLayers_Existing does not
  // create a set for a room without one.
  if (set->pendingList) RoomLayers_BuildPending(room, set);
  return set;
}

RoomLayerSet* RoomLayers_Existing(CRoom* room) {
  auto* set = room ? static_cast<RoomLayerSet*>(room->layers) : nullptr;
  if (set && set->pendingList) RoomLayers_BuildPending(room, set);
  return set;
}

// ---- Layers ----

namespace {
int32_t NextLayerId() {
  // With the counter at 5 and the floor at 100 the next id is 101, and the one after it 102,
  // because the counter itself moves past the floor.
  const int32_t base = g_LayerIdCounter > g_LayerIdFloor ? g_LayerIdCounter : g_LayerIdFloor;
  g_LayerIdCounter = base + 1;
  return g_LayerIdCounter;
}

// A null "before" means the end of the list. This only links: keeping depth order and the id map
// is up to the caller.
void LinkBefore(RoomLayerSet* set, CLayer* layer, CLayer* before) {
  if (!before) {
    layer->prev = set->last;
    layer->next = nullptr;
    if (set->last)
      set->last->next = layer;
    else
      set->first = layer;
    set->last = layer;
  } else {
    layer->next = before;
    layer->prev = before->prev;
    if (before->prev)
      before->prev->next = layer;
    else
      set->first = layer;
    before->prev = layer;
  }
  ++set->count;
}

void LinkAfter(RoomLayerSet* set, CLayer* layer, CLayer* after) {
  // A null "after" means the front. In an empty list, or behind the last layer, the argument
  // becomes null and LinkBefore appends.
  LinkBefore(set, layer, after ? after->next : set->first);
}
}  // namespace

// Leaves the id map alone, so a layer that is going away needs its map entry deleted as well. The
// links are cleared, so a caller who needs a neighbour must read it beforehand.
void RoomLayers_UnlinkLayer(CRoom* room, CLayer* layer) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set || !layer) return;
  if (layer->prev)
    layer->prev->next = layer->next;
  else if (set->first == layer)
    set->first = layer->next;
  if (layer->next)
    layer->next->prev = layer->prev;
  else if (set->last == layer)
    set->last = layer->prev;
  layer->next = layer->prev = nullptr;
  --set->count;
}

void RoomLayers_InsertLayer(CRoom* room, CLayer* layer) {
  if (!room || !layer) return;
  RoomLayerSet* set = RoomLayers_Set(room);
  // Passing equal depths puts a new layer behind those already there: 100 inserted into 0, 100,
  // 200 lands just before 200.
  CLayer* at = set->first;
  while (at && at->depth <= layer->depth) at = at->next;
  LinkBefore(set, layer, at);
  set->layerMap.Insert(layer->id, layer);
}

// Skips the search for a position, so layers must be appended in ascending depth.
// RoomLayers_GetLayerAtDepth stops at the first deeper layer and would miss one that is out of
// order.
void RoomLayers_AppendLayer(CRoom* room, CLayer* layer) {
  if (!room || !layer) return;
  RoomLayerSet* set = RoomLayers_Set(room);
  LinkBefore(set, layer, nullptr);
  set->layerMap.Insert(layer->id, layer);
}

CLayer* RoomLayers_CreateLayer(CRoom* room, int32_t depth, const char* name) {
  if (!room) return nullptr;
  CLayer* layer = RoomLayers_NewLayerRecord();
  layer->id = NextLayerId();
  layer->depth = depth;
  layer->name = CopyName(name);
  RoomLayers_InsertLayer(room, layer);
  return layer;
}

CLayer* RoomLayers_CreateDynamicLayer(CRoom* room, int32_t depth) {
  CLayer* layer = RoomLayers_CreateLayer(room, depth, nullptr);
  if (layer) layer->dynamic = 1;
  return layer;
}

void RoomLayers_SetLayerName(CLayer* layer, const char* name) {
  if (!layer) return;
  FreeName(layer->name);
  layer->name = CopyName(name);
}

CLayer* RoomLayers_GetLayerByID(CRoom* room, int32_t id) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set) return nullptr;
  CLayer** found = set->layerMap.Find(id);
  return found ? *found : nullptr;
}

CLayer* RoomLayers_GetLayerByName(CRoom* room, const char* name) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set || !name) return nullptr;
  for (CLayer* l = set->first; l; l = l->next)
    if (l->name && strcasecmp(l->name, name) == 0) return l;
  return nullptr;
}

CLayer* RoomLayers_GetLayerAtDepth(CRoom* room, int32_t depth, bool dynamicOnly) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (!set) return nullptr;
  for (CLayer* l = set->first; l; l = l->next) {
    // Relies on ascending order: once a deeper layer appears, no match can follow.
    if (l->depth > depth) break;
    if (l->depth == depth && (!dynamicOnly || l->dynamic)) return l;
  }
  return nullptr;
}

void RoomLayers_SetMinLayerID(int32_t floor) {
  g_LayerIdFloor = floor;
}

CRoom* RoomLayers_GetTargetRoom() {
  if (g_LayerTargetRoom != -1) {
    // A target index with no room data behind it also falls through to the running room.
    if (CRoom* r = Room_Data(g_LayerTargetRoom)) return r;
  }
  return g_RunRoom;
}

// ---- Elements ----

CLayerElementBase* CLayer::FindElementByID(CLayer* layer, int32_t id) {
  if (!layer) return nullptr;
  for (CLayerElementBase* e = layer->elements.first; e; e = e->next)
    if (e->id == id) return e;
  return nullptr;
}

CLayerElementBase* CLayer::FindElementByName(CLayer* layer, const char* name) {
  if (!layer || !name) return nullptr;
  for (CLayerElementBase* e = layer->elements.first; e; e = e->next)
    if (e->name && strcasecmp(e->name, name) == 0) return e;
  return nullptr;
}

CLayerParticleElement* RoomLayers_NewParticleSystemElement() {
  return static_cast<CLayerParticleElement*>(RoomLayers_NewElement(kLayerElementParticle));
}
CLayerSequenceElement* RoomLayers_NewSequenceElement() {
  return static_cast<CLayerSequenceElement*>(RoomLayers_NewElement(kLayerElementSequence));
}

namespace {
bool IsActiveInstanceElement(const CLayerElementBase* e) {
  if (e->type != kLayerElementInstance) return false;
  const auto* ie = static_cast<const CLayerInstanceElement*>(e);
  // An element whose instance pointer is not set counts as inactive, so it also ends the run of
  // active instances that LinkActive walks at the front.
  return ie->instance && !(ie->instance->instanceFlags & kInstanceDeactivated);
}

// A null "after" links at the front. The layer pointer and id maps are not touched here; MapLinked
// does that for new elements.
void LinkElementAfter(CLayer* layer, CLayerElementBase* e, CLayerElementBase* after) {
  CLayerElementList& list = layer->elements;
  CLayerElementBase* before = after ? after->next : list.first;
  e->prev = after;
  e->next = before;
  if (after)
    after->next = e;
  else
    list.first = e;
  if (before)
    before->prev = e;
  else
    list.last = e;
  ++list.count;
}
}  // namespace

void RoomLayers_UnlinkElement(CLayer* layer, CLayerElementBase* e) {
  if (!layer || !e) return;
  CLayerElementList& list = layer->elements;
  if (e->prev)
    e->prev->next = e->next;
  else if (list.first == e)
    list.first = e->next;
  if (e->next)
    e->next->prev = e->prev;
  else if (list.last == e)
    list.last = e->prev;
  e->next = e->prev = nullptr;
  --list.count;
}

namespace {
// Links an element into its layer's list in the active position: an instance element
// first, any other after the active instance elements at the front.
void LinkActive(CLayer* layer, CLayerElementBase* e) {
  CLayerElementBase* after = nullptr;
  if (e->type != kLayerElementInstance)
    for (CLayerElementBase* at = layer->elements.first; at && IsActiveInstanceElement(at);
         at = at->next)
      after = at;
  LinkElementAfter(layer, e, after);
}

// Out of line, so that the common case below stays small: an id outside the run, or an
// instance element.
[[gnu::noinline]] void MapInHashMaps(RoomLayerSet* set, CLayerElementBase* e) {
  RoomLayers_MapElement(set, e);
  if (e->type == kLayerElementInstance) {
    auto* ie = static_cast<CLayerInstanceElement*>(e);
    // Instance elements are found by two keys, the element id and the instance id, so removal has
    // to clear both.
    set->instanceMap.Insert(ie->instanceId, ie);
  }
}

void MapLinked(RoomLayerSet* set, CLayer* layer, CLayerElementBase* e) {
  e->layer = layer;
  const uint32_t i = IdRunIndex(set, e->id);
  if (i < set->idRunLength && e->type != kLayerElementInstance)
    set->idRun[i] = e;
  else
    MapInHashMaps(set, e);
}
}  // namespace

// The element must already carry its id, because mapping reads it. The deactivated position is the
// tail, behind the other elements.
void RoomLayers_InsertElement(CRoom* room, CLayer* layer, CLayerElementBase* e,
                              bool deactivatedPosition) {
  if (!room || !layer || !e) return;
  if (deactivatedPosition)
    LinkElementAfter(layer, e, layer->elements.last);
  else
    LinkActive(layer, e);
  MapLinked(RoomLayers_Set(room), layer, e);
}

// Takes the set directly and so does not pass through RoomLayers_Set with its check for pending
// layers. It gives ids in call order, which lets consecutive elements fill a reserved run.
void RoomLayers_PlaceBuiltElement(RoomLayerSet* set, CLayer* layer, CLayerElementBase* e) {
  e->id = g_LayerElementIdCounter++;
  LinkActive(layer, e);
  MapLinked(set, layer, e);
}

int32_t RoomLayers_AddElement(CRoom* room, CLayer* layer, CLayerElementBase* e, bool runtimeData) {
  if (!room || !layer || !e) return -1;
  e->id = g_LayerElementIdCounter++;
  RoomLayers_InsertElement(room, layer, e, false);
  // Runtime data is set up last, when the element can already be found by id and knows its layer.
  if (runtimeData) RoomLayers_InitElementRuntimeData(room, layer, e);
  return e->id;
}

// With dynamic set, an ordinary layer at that depth is passed over and a new dynamic one is made
// behind it. Without it, a missing layer gives -1 and the element stays with the caller, not added
// anywhere.
int32_t RoomLayers_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElementBase* e,
                                     bool runtimeData, bool dynamic) {
  if (!room || !e) return -1;
  CLayer* layer = RoomLayers_GetLayerAtDepth(room, depth, dynamic);
  if (!layer && dynamic) layer = RoomLayers_CreateDynamicLayer(room, depth);
  if (!layer) return -1;
  return RoomLayers_AddElement(room, layer, e, runtimeData);
}

CLayerElementBase* RoomLayers_GetElementByID(CRoom* room, int32_t id, CLayer** layer) {
  RoomLayerSet* set = RoomLayers_Existing(room);
  CLayerElementBase* found = nullptr;
  if (set) {
    // Repeated lookups of one id skip the map. The remembered pointer stays valid because
    // RoomLayers_RemoveElement clears it before the record can be reused.
    if (set->lastHit && set->lastHit->id == id) {
      found = set->lastHit;
    } else if ((found = RoomLayers_MappedElement(set, id))) {
      set->lastHit = found;
    }
  }
  if (layer) *layer = found ? found->layer : nullptr;
  return found;
}

void RoomLayers_RemoveElement(CRoom* room, CLayer* layer, CLayerElementBase* e,
                              bool destroyInstance) {
  if (!layer || !e) return;
  RoomLayerSet* set = RoomLayers_Existing(room);
  if (set) {
    RoomLayers_UnmapElementId(set, e->id);
    if (set->lastHit == e) set->lastHit = nullptr;
  }
  RoomLayers_CleanElementRuntimeData(room, e);
  int32_t destroyId = -1;
  switch (e->type) {
    case kLayerElementBackground: {
      auto* be = static_cast<CLayerBackgroundElement*>(e);
      MemoryManager_Free(be->data);
      be->data = nullptr;
      break;
    }
    case kLayerElementInstance: {
      auto* ie = static_cast<CLayerInstanceElement*>(e);
      if (set) {
        CLayerInstanceElement** mapped = set->instanceMap.Find(ie->instanceId);
        // The entry is deleted only if it still names this element, so that a mapping another
        // element holds under the same instance id survives.
        if (mapped && *mapped == ie)
          set->instanceMap.DeleteSlot(set->instanceMap.FindSlot(ie->instanceId));
      }
      if (ie->instance) {
        // The instance outlives its element here and must not keep naming a layer it has left.
        ie->instance->instanceFlags &= ~kInstanceFlagOnLayer;
        ie->instance->layer = -1;
      }
      // The id is saved now because freeing the element resets the record before the instance is
      // destroyed at the end.
      if (destroyInstance && ie->instanceId != -14) destroyId = ie->instanceId;
      break;
    }
    case kLayerElementOldTilemap: {
      auto* oe = static_cast<CLayerOldTilemapElement*>(e);
      MemoryManager_Free(oe->sourceTiles);
      oe->sourceTiles = nullptr;
      break;
    }
    case kLayerElementTilemap: {
      auto* te = static_cast<CLayerTilemapElement*>(e);
      // Tile data may still be the game file's own; a resized tilemap has a block of its own,
      // which is freed.
      if (te->tiles && !GameFile_ContainsPointer(te->tiles)) MemoryManager_Free(te->tiles);
      te->tiles = nullptr;
      break;
    }
    default:
      break;
  }
  RoomLayers_UnlinkElement(layer, e);
  RoomLayers_FreeElement(e);
  // Destroy events run last, once the record is back in its pool: whatever they remove
  // or add on this layer finds consistent lists.
  if (destroyId != -1) {
    if (CInstance* inst = InstanceIdMap_Find(destroyId)) {
      // Checking the flag keeps an instance already marked destroyed from being destroyed a second
      // time.
      if (!(inst->instanceFlags & kInstanceDestroyed)) g_LayerDestroyInstance(inst);
    }
  }
}

void RoomLayers_RemoveElementByID(CRoom* room, int32_t id, bool dropEmptyDynamic,
                                  bool destroyInstance) {
  CLayer* layer = nullptr;
  CLayerElementBase* e = RoomLayers_GetElementByID(room, id, &layer);
  if (!e || !layer) return;
  RoomLayers_RemoveElement(room, layer, e, destroyInstance);
  // Destroy events may have removed the layer already, so the lookup must return this very record
  // before the layer is destroyed.
  if (dropEmptyDynamic && layer->dynamic && layer->elements.count == 0 &&
      RoomLayers_GetLayerByID(room, layer->id) == layer)
    RoomLayers_DestroyLayer(room, layer->id);
}

void RoomLayers_DestroyLayer(CRoom* room, int32_t id) {
  CLayer* layer = RoomLayers_GetLayerByID(room, id);
  // Destroy events can ask for the same layer again while it is being emptied; the flag turns that
  // nested call into a no-op.
  if (!layer || layer->beingDestroyed) return;
  layer->beingDestroyed = 1;
  // Destroy events may remove or add elements of this layer: walk until it is empty,
  // each pass over a snapshot of ids looked up again.
  while (layer->elements.first) {
    std::vector<int32_t> ids;
    for (CLayerElementBase* e = layer->elements.first; e; e = e->next) ids.push_back(e->id);
    // Ids are kept rather than pointers because an event may free an element in the snapshot and
    // the pool may hand its record to another one. The owner check skips elements that an event
    // moved to another layer.
    for (int32_t eid : ids) {
      CLayer* owner = nullptr;
      CLayerElementBase* e = RoomLayers_GetElementByID(room, eid, &owner);
      if (e && owner == layer) RoomLayers_RemoveElement(room, layer, e, true);
    }
  }
  RoomLayers_UnlinkLayer(room, layer);
  RoomLayerSet* set = RoomLayers_Existing(room);
  set->layerMap.DeleteSlot(set->layerMap.FindSlot(layer->id));
  RoomLayers_FreeLayerRecord(layer);
}

namespace {
void MoveDeactivatedToTail(CLayer* layer) {
  // Collected first and moved afterwards, since relinking during the walk would lead it back to
  // elements already moved. The moved elements keep their relative order.
  std::vector<CLayerElementBase*> moved;
  for (CLayerElementBase* e = layer->elements.first; e; e = e->next) {
    if (e->type != kLayerElementInstance) continue;
    auto* ie = static_cast<CLayerInstanceElement*>(e);
    if (ie->instance && (ie->instance->instanceFlags & kInstanceDeactivated)) moved.push_back(e);
  }
  for (CLayerElementBase* e : moved) {
    RoomLayers_UnlinkElement(layer, e);
    LinkElementAfter(layer, e, layer->elements.last);
  }
}
}  // namespace

void RoomLayers_MoveDeactivatedToTail(CLayer* layer) {
  if (layer) MoveDeactivatedToTail(layer);
}

// The layer moves within the list only when a neighbour is in the way. After a merge its record is
// back in the pool, so callers must not use the pointer afterwards and should look layers up
// again.
void RoomLayers_SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
  if (!room || !layer || layer->depth == depth) return;
  RoomLayerSet* set = RoomLayers_Set(room);
  const bool deeper = depth > layer->depth;
  layer->depth = depth;
  if (deeper) {
    CLayer* at = layer->next;
    // Going deeper passes layers of equal depth. In 100, 200, 300, moving the first to 250 passes
    // 200 and stops at 300, giving 200, 250, 300.
    while (at && at->depth <= depth) {
      if (at->depth == depth && merge && at->dynamic && layer->dynamic) {
        for (CLayerElementBase* e = layer->elements.first; e; e = e->next) {
          // The elements keep their records and ids, so the id maps stay right; only the back
          // pointers to the layer change, for the element and for its instance.
          e->layer = at;
          if (e->type == kLayerElementInstance) {
            auto* ie = static_cast<CLayerInstanceElement*>(e);
            if (ie->instance) ie->instance->layer = at->id;
          }
        }
        if (layer->elements.first) {
          if (at->elements.last)
            at->elements.last->next = layer->elements.first;
          else
            at->elements.first = layer->elements.first;
          // Must run before the target's last pointer is replaced on the next line, or the first
          // moved element would point back at the wrong one.
          layer->elements.first->prev = at->elements.last;
          at->elements.last = layer->elements.last;
          at->elements.count += layer->elements.count;
        }
        layer->elements = CLayerElementList();
        // Joining the lists puts the moved elements behind the target's deactivated instances,
        // which belong at the tail.
        MoveDeactivatedToTail(at);
        RoomLayers_UnlinkLayer(room, layer);
        set->layerMap.DeleteSlot(set->layerMap.FindSlot(layer->id));
        RoomLayers_FreeLayerRecord(layer);
        return;
      }
      at = at->next;
    }
    if (at == layer->next) return;
    RoomLayers_UnlinkLayer(room, layer);
    LinkBefore(set, layer, at);
  } else {
    // Going shallower also passes equal depths, so the layer ends up in front of them; a null
    // result means the front of the list.
    CLayer* at = layer->prev;
    while (at && at->depth >= depth) at = at->prev;
    if (at == layer->prev) return;
    RoomLayers_UnlinkLayer(room, layer);
    LinkAfter(set, layer, at);
  }
}

void RoomLayers_MoveElement(CRoom* room, CLayerElementBase* e, CLayer* target) {
  if (!room || !e || !target || e->layer == target) return;
  if (e->layer) RoomLayers_UnlinkElement(e->layer, e);
  CLayerInstanceElement* ie = nullptr;
  if (e->type == kLayerElementInstance) {
    ie = static_cast<CLayerInstanceElement*>(e);
    if (ie->instance) {
      ie->instance->layer = target->id;
      ie->instance->instanceFlags |= kInstanceFlagOnLayer;
    }
  }
  RoomLayers_InsertElement(room, target, e, false);
  e->layer = target;
  // The insertion placed the instance element at the front as if it were active, so a deactivated
  // one is taken out again and linked at the tail.
  if (ie && ie->instance && (ie->instance->instanceFlags & kInstanceDeactivated)) {
    RoomLayers_UnlinkElement(target, e);
    LinkElementAfter(target, e, target->elements.last);
  }
}

void RoomLayers_ResizeTilemap(CLayerTilemapElement* e, int32_t width, int32_t height) {
  if (!e || (width == e->width && height == e->height)) return;
  // Sizes below 1 become 1, so a resize to 0 by 0 leaves a single cell.
  const int32_t w = width > 1 ? width : 1, h = height > 1 ? height : 1;
  auto* block = static_cast<uint32_t*>(
      MemoryManager_Alloc(uint32_t(int64_t(w) * h * 4), __FILE__, __LINE__, true));
  if (e->tiles) {
    const int32_t rows = h < e->height ? h : e->height;
    const int32_t cols = w < e->width ? w : e->width;
    // Rows are copied one by one because the row length changes: going from 4 to 6 columns, row 1
    // moves from cell 4 to cell 6. Cells beyond the smaller of the two sizes are dropped.
    for (int32_t r = 0; r < rows; ++r)
      std::memcpy(block + int64_t(r) * w, e->tiles + int64_t(r) * e->width, size_t(cols) * 4);
    if (!GameFile_ContainsPointer(e->tiles)) MemoryManager_Free(e->tiles);
  }
  e->tiles = block;
  e->width = w;
  e->height = h;
}

// ---- Layer scripts ----

class Layer_GCProxy : public ScriptRoot<Layer_GCProxy, CLayer> {
 public:
  using ScriptRoot::ScriptRoot;
  // Both scripts are marked through the proxy, so a method stored in a layer stays alive as long
  // as its proxy is reached.
  static void MarkScripts(CLayer& layer) {
    GC_MarkValue(&layer.beginScript);
    GC_MarkValue(&layer.endScript);
  }
};

Layer_GCProxy* Layer_NewGCProxy(CLayer* layer) {
  return new Layer_GCProxy(layer);
}

void Layer_DetachGCProxy(Layer_GCProxy* proxy) {
  if (proxy) proxy->Detach();
}

CLayer* Layer_GCProxyLayer(const Layer_GCProxy* proxy) {
  return proxy ? proxy->owner : nullptr;
}

namespace {
void StoreScript(CLayer* layer, RValue* slot, const RValue& value, const char* caller) {
  const uint32_t kind = value.kind & KIND_MASK;
  // Negative numbers are accepted too: -1 is stored without error, and Runnable then reports that
  // there is no script to run.
  const bool ok = kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 ||
                  kind == KIND_BOOL ||
                  (kind == KIND_OBJECT && value.obj && value.obj->objectKind == OBJECT_KIND_METHOD);
  if (!ok) {
    char message[128];
    std::snprintf(message, sizeof message, "%s :: invalid script reference", caller);
    Error_ShowRuntimeError(message, true);
  }
  // A stored object is reached by the collector only through the layer's proxy, which
  // is the holder named while the value is written.
  if (kind == KIND_OBJECT && !layer->proxy) layer->proxy = Layer_NewGCProxy(layer);
  GC_PushRoot(layer->proxy);
  RValue_Free(slot);
  RValue_CopyInto(slot, &value);
  if (kind == KIND_OBJECT) GC_WriteBarrier(layer->proxy, value.obj);
  GC_PopRoots(1);
}

bool Runnable(const RValue& v) {
  const uint32_t kind = v.kind & KIND_MASK;
  if (kind == KIND_OBJECT) return v.obj && v.obj->objectKind == OBJECT_KIND_METHOD;
  switch (kind) {
    case KIND_NUMBER:
      // What truncates to a non-negative index, without converting one past the integers.
      return std::isfinite(v.val) && v.val > -1.0;
    case KIND_INT32:
      return v.v32 >= 0;
    case KIND_INT64:
      return v.v64 >= 0;
    case KIND_BOOL:
      return v.val >= 0;
    default:
      return false;
  }
}
}  // namespace

void Layer_SetScriptBegin(CLayer* layer, const RValue& value) {
  if (layer) StoreScript(layer, &layer->beginScript, value, "layer_script_begin");
}
void Layer_SetScriptEnd(CLayer* layer, const RValue& value) {
  if (layer) StoreScript(layer, &layer->endScript, value, "layer_script_end");
}
bool Layer_HasBeginScript(const CLayer* layer) {
  return layer && Runnable(layer->beginScript);
}
bool Layer_HasEndScript(const CLayer* layer) {
  return layer && Runnable(layer->endScript);
}

// ---- Sprite element frames ----

LayerSpriteFrameHooks g_LayerSpriteFrameHooks;

void RoomLayers_SetSpriteElementFrame(CLayerSpriteElement* element, float frame) {
  if (!element) return;
  // Both hooks must be set for keys to count. Without keys the frame is stored as given and the
  // head position is left unchanged.
  const int32_t keys = g_LayerSpriteFrameHooks.keyCount && g_LayerSpriteFrameHooks.key
                           ? g_LayerSpriteFrameHooks.keyCount(element->sprite)
                           : 0;
  if (keys <= 0) {
    element->imageIndex = frame;
    return;
  }
  const float wrapped = Math_FModPositive(frame, float(keys));
  int32_t k = Double_FloorInt32(wrapped);
  if (k >= keys) k = keys - 1;  // rounding at the top of the range
  if (k < 0) k = 0;
  float key = 0, length = 0;
  g_LayerSpriteFrameHooks.key(element->sprite, k, &key, &length);
  element->imageIndex = wrapped;
  // The fraction of the frame moves the head through its key. With 4 keys, frame 5.5 wraps to 1.5
  // and picks key 1; if that key starts at 10 with length 2, the head lands at 11.
  element->headPosition = key + (wrapped - float(k)) * length;
}
