// The particle tables: systems, types and emitters by index, their defaults and
// clearing, the systems' layer elements and how systems travel across room changes.
#include "physics/particle_system.h"

#include <cstring>

#include "assets/room.h"
#include "assets/room_table.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "room/layers.h"

namespace {

// Each entry is a separately allocated system or null, so growing the table moves the entries but
// never the systems. An index stays the same for a system's whole life and can be handed out again
// after it is destroyed.
CParticleSystem** g_Systems = nullptr;
int32_t g_SystemCount = 0;
ParticleType** g_Types = nullptr;
int32_t g_TypeCount = 0;
// Counts emitters marked alive across all systems. Every change of an alive flag has to be matched
// here, as does freeing an emitter array.
uint32_t g_LiveEmitters = 0;

// Systems whose layer element waits to move to their new depth.
int32_t* g_PendingDepth = nullptr;
// Entries in use and entries allocated. Applying the changes resets the first and keeps the buffer
// for the next batch.
int32_t g_PendingDepthCount = 0;
int32_t g_PendingDepthCapacity = 0;

// One layer name per system slot, kept from room end to room start.
char** g_SavedNames = nullptr;
int32_t g_SavedNameCount = 0;

// Decides whether systems own layer elements at all. When it is false, layerElement stays -1 and
// the room end and room start steps do nothing.
bool WithLayers() {
  return Room_NewerRuntime();
}

// A depth as a layer depth: truncated toward zero, held inside the 32-bit range.
int32_t LayerDepth(float depth) {
  // Only NaN differs from itself. It has to be caught first, because it would fail both range
  // tests and reach the cast, which is undefined for it.
  if (!(depth == depth)) return 0;
  // The largest float below 2^31, since floats of that size lie 128 apart. Anything at or above it
  // is held there: 3e9 gives 2147483520, while -7.9 passes through both tests and truncates to -7.
  if (depth >= 2147483520.0f) return 2147483520;
  if (depth <= -2147483648.0f) return INT32_MIN;
  return int32_t(depth);
}

// The first empty slot of a table, the table grown by one slot when there is none.
template <typename T>
int32_t TakeSlot(T**& table, int32_t& count) {
  // The lowest empty slot wins: with slots 0 and 2 filled and 1 empty the result is 1, and with
  // all three filled the table grows to four and the result is 3. The slot is still null on
  // return, so the caller must fill it before the next call or the same index comes back.
  for (int32_t i = 0; i < count; ++i)
    if (!table[i]) return i;
  table = static_cast<T**>(KV_REALLOC(table, sizeof(T*) * size_t(count + 1)));
  table[count] = nullptr;
  return count++;
}

// Frees the names and the array and zeroes the count, so a repeated call does nothing more and a
// later grow starts from an empty array.
void FreeSavedNames() {
  for (int32_t i = 0; i < g_SavedNameCount; ++i) KV_FREE(g_SavedNames[i]);
  KV_FREE(g_SavedNames);
  g_SavedNames = nullptr;
  g_SavedNameCount = 0;
}

// The saved-name array at least `count` long, new entries empty.
void GrowSavedNames(int32_t count) {
  if (count <= g_SavedNameCount) return;
  g_SavedNames = static_cast<char**>(KV_REALLOC(g_SavedNames, sizeof(char*) * size_t(count)));
  // The grown part holds indeterminate bytes after the reallocation. Null marks a system without a
  // remembered layer, and is what the room start tests for.
  for (int32_t i = g_SavedNameCount; i < count; ++i) g_SavedNames[i] = nullptr;
  g_SavedNameCount = count;
}

// The length includes the terminator, so "abc" takes 4 bytes. The caller owns the copy; here it
// goes into the saved names and is released with them.
char* CopyText(const char* text) {
  const size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(KV_ALLOC(n));
  memcpy(copy, text, n);
  return copy;
}

// A new element for the system added to the layer (or, with a null layer, to the
// run-time layer at `depth`) of the room; the element id, -1 when it could not be placed
// (the element then goes back to its pool).
int32_t PlaceElement(CRoom* room, CLayer* layer, int32_t depth, int32_t system) {
  if (!room) return -1;
  CLayerParticleElement* e = RoomLayers_NewParticleSystemElement();
  if (!e) return -1;
  e->system = system;
  const int32_t id = layer ? RoomLayers_AddElement(room, layer, e, true)
                           : RoomLayers_AddElementAtDepth(room, depth, e, true, true);
  // The element is returned to its pool only if it never received an id of its own, so one that
  // did get attached is not released here.
  if (id == -1 && e->id == -1) RoomLayers_FreeElement(e);
  return id;
}

// Looks the element up in the running room, so it has to run while that room still holds it.
// Resetting the id to -1 makes a second call harmless, which destroying a system at room end
// relies on.
void RemoveElement(CParticleSystem* s) {
  if (s->layerElement != -1) RoomLayers_RemoveElementByID(g_RunRoom, s->layerElement, true, false);
  s->layerElement = -1;
}

// Capacity and count are zeroed together with the pointer, so the system stays usable and simply
// reads as empty.
void FreeParticles(CParticleSystem* s) {
  KV_FREE(s->particles);
  s->particles = nullptr;
  s->capacity = 0;
  s->count = 0;
}

// Only slots still alive are subtracted, because destroyed ones were taken off the total earlier.
// Counting them twice would wrap the unsigned total. All emitter indices of the system become
// invalid.
void FreeEmitters(CParticleSystem* s) {
  for (int32_t i = 0; i < s->emitterCount; ++i)
    if (s->emitters[i].alive) --g_LiveEmitters;
  KV_FREE(s->emitters);
  s->emitters = nullptr;
  s->emitterCount = 0;
}

// Writes over an existing type in place, so it serves both a fresh allocation and a reset. Each
// min equals its max, giving a fixed life of 100 and a fixed size of 1, and the increments and
// wiggles are zero.
void SetTypeDefaults(ParticleType* t) {
  t->sprite = -1;
  t->animate = true;
  t->stretch = false;
  t->randomImage = false;
  t->shape = 0;
  t->sizeMin = t->sizeMax = 1;
  t->sizeIncr = t->sizeWiggle = 0;
  t->xscale = t->yscale = 1;
  t->lifeMin = t->lifeMax = 100;
  t->deathType = t->deathCount = 0;
  t->stepType = t->stepCount = 0;
  t->speedMin = t->speedMax = t->speedIncr = t->speedWiggle = 0;
  t->dirMin = t->dirMax = t->dirIncr = t->dirWiggle = 0;
  t->gravity = 0;
  t->gravityDir = 270;
  t->angMin = t->angMax = t->angIncr = t->angWiggle = 0;
  t->angRelative = false;
  t->colourMode = kParticleColourOne;
  t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
  t->alpha1 = t->alpha2 = t->alpha3 = 1;
}

}  // namespace

// ---- Systems ---------------------------------------------------------------------------

CParticleSystem* ParticleSystem_Get(int32_t index) {
  if (index < 0 || index >= g_SystemCount) return nullptr;
  return g_Systems[index];
}

// Size of the table with its empty slots, the bound for looping over indices. With three slots and
// the middle one destroyed this gives 3, while ParticleSystem_Count gives 2.
int32_t ParticleSystem_TableSize() {
  return g_SystemCount;
}

// The layer element is placed before the system exists, so that a missing room or layer, or a
// failed placement on the requested layer, returns -1 without using up a table slot. A failed
// placement without a requested layer is tolerated, and the system then starts with no element.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
  int32_t element = -1;
  if (WithLayers()) {
    CRoom* current = g_RunRoom;
    if (layerId == -1) {
      // The index is not known yet, so the element carries -1 as its system until the slot has
      // been taken further down.
      element = PlaceElement(current, nullptr, 0, -1);
    } else {
      CRoom* target = RoomLayers_GetTargetRoom();
      if (!target) return -1;
      CLayer* layer = RoomLayers_GetLayerByID(target, layerId);
      if (!layer) return -1;
      if (target == current) {
        element = PlaceElement(current, layer, 0, -1);
        if (element == -1) return -1;
      } else {
        // The requested layer belongs to a room that is not running, so the element goes to a
        // run-time layer at depth 0 of the current room instead.
        element = PlaceElement(current, nullptr, 0, -1);
      }
    }
  }
  const int32_t index = TakeSlot(g_Systems, g_SystemCount);
  auto* s = static_cast<CParticleSystem*>(KV_ALLOC_ZERO(sizeof(CParticleSystem)));
  g_Systems[index] = s;
  // The zeroed allocation leaves 0 here, which would pass for a real element id. -1 is the value
  // that means none.
  s->layerElement = -1;
  ParticleSystem_Clear(index, false);
  if (!WithLayers()) return index;
  s->layerElement = element;
  s->destroyAtRoomEnd = !persistent;
  CLayer* holder = nullptr;
  if (CLayerElementBase* e = RoomLayers_GetElementByID(g_RunRoom, element, &holder)) {
    // Completes the link in both directions: the system already holds the element id, and the
    // element now learns its system's index.
    static_cast<CLayerParticleElement*>(e)->system = index;
    if (layerId != -1 && holder) s->depth = float(holder->depth);
  }
  return index;
}

bool ParticleSystem_Exists(int32_t index) {
  return ParticleSystem_Get(index) != nullptr;
}

// Restores the defaults and drops all particles and emitters, but keeps the index, the layer
// element and destroyAtRoomEnd. With resetLayer the element is also moved to depth 0.
void ParticleSystem_Clear(int32_t index, bool resetLayer) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  FreeParticles(s);
  FreeEmitters(s);
  s->oldToNew = true;
  s->depth = 0;
  s->x = s->y = 0;
  s->autoUpdate = true;
  s->autoDraw = true;
  if (!resetLayer || !WithLayers()) return;
  CLayer* layer = nullptr;
  RoomLayers_GetElementByID(g_RunRoom, s->layerElement, &layer);
  // An element whose layer is already at depth 0 stays where it is, which keeps a system on a
  // named layer of that depth.
  if (layer && layer->depth == 0) return;
  RemoveElement(s);
  s->layerElement = PlaceElement(g_RunRoom, nullptr, 0, index);
}

// The element has to be removed while the system is still allocated, since its id is read from
// there. The slot is emptied rather than closed up, so other systems keep their indices.
void ParticleSystem_Destroy(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  ParticleSystem_Clear(index, false);
  if (WithLayers()) {
    RemoveElement(s);
    s->destroyAtRoomEnd = false;
  }
  KV_FREE(s);
  g_Systems[index] = nullptr;
  Effect_ForgetSystem(index);
}

void ParticleSystem_SetPosition(int32_t index, float x, float y) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) s->x = x, s->y = y;
}

void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) s->oldToNew = oldToNew;
}

void ParticleSystem_SetAutoUpdate(int32_t index, bool on) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) s->autoUpdate = on;
}

void ParticleSystem_SetAutoDraw(int32_t index, bool on) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) s->autoDraw = on;
}

// The depth changes at once, but the layer element moves only when the pending changes are
// applied. An index is queued once and the depth is read at that time, so setting 10 and then -5
// leads to a single move, to -5.
void ParticleSystem_SetDepth(int32_t index, float depth) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  s->depth = depth;
  for (int32_t i = 0; i < g_PendingDepthCount; ++i)
    if (g_PendingDepth[i] == index) return;
  if (g_PendingDepthCount == g_PendingDepthCapacity) {
    // Room for 32 entries at first, then doubled: 32, 64, 128.
    g_PendingDepthCapacity = g_PendingDepthCapacity ? g_PendingDepthCapacity * 2 : 32;
    g_PendingDepth = static_cast<int32_t*>(
        KV_REALLOC(g_PendingDepth, sizeof(int32_t) * size_t(g_PendingDepthCapacity)));
  }
  g_PendingDepth[g_PendingDepthCount++] = index;
}

// The old element is removed first, so a system never holds two. If the layer is not found,
// belongs to another room or refuses the element, the system falls back to a run-time layer at its
// current depth.
void ParticleSystem_SetLayer(int32_t index, int32_t layerId) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s || !WithLayers()) return;
  CRoom* current = g_RunRoom;
  RemoveElement(s);
  CRoom* target = RoomLayers_GetTargetRoom();
  CLayer* layer = target ? RoomLayers_GetLayerByID(target, layerId) : nullptr;
  if (layer && target == current) {
    s->layerElement = PlaceElement(current, layer, 0, index);
    if (s->layerElement != -1) {
      s->depth = float(layer->depth);
      return;
    }
  }
  s->layerElement = PlaceElement(current, nullptr, LayerDepth(s->depth), index);
}

// Gives -1 when the system is missing, has no element in the running room, or its element has no
// layer.
int32_t ParticleSystem_GetLayer(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return -1;
  CLayer* layer = nullptr;
  if (!RoomLayers_GetElementByID(g_RunRoom, s->layerElement, &layer) || !layer) return -1;
  return layer->id;
}

void ParticleSystem_ClearParticles(int32_t index) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) FreeParticles(s);
}

int32_t ParticleSystem_ParticleCount(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  return s ? s->count : 0;
}

void ParticleSystem_RecreateLayerElement(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (!s || !WithLayers()) return;
  RemoveElement(s);
  s->layerElement = PlaceElement(g_RunRoom, nullptr, LayerDepth(s->depth), index);
}

// Systems destroyed since they were queued are skipped by the lookup in the recreation.
void ParticleSystem_ApplyPendingDepthChanges() {
  if (g_PendingDepthCount == 0) return;
  // A recreation never adds to the list, but read the count afresh all the same.
  for (int32_t i = 0; i < g_PendingDepthCount; ++i)
    ParticleSystem_RecreateLayerElement(g_PendingDepth[i]);
  g_PendingDepthCount = 0;
}

int32_t ParticleSystem_PendingDepthChangeCount() {
  return g_PendingDepthCount;
}

// Takes every system off the ending room's layers. Persistent systems survive with layerElement at
// -1, the mark by which the room start finds them; the others are destroyed.
void ParticleSystem_RoomEnd() {
  if (!WithLayers()) return;
  FreeSavedNames();
  // One entry per slot, so the loop can store at index i. Destroying systems inside the loop
  // empties slots but leaves the table size alone.
  GrowSavedNames(g_SystemCount);
  for (int32_t i = 0; i < g_SystemCount; ++i) {
    CParticleSystem* s = g_Systems[i];
    if (!s) continue;
    CLayer* layer = nullptr;
    if (s->layerElement != -1) {
      RoomLayers_GetElementByID(g_RunRoom, s->layerElement, &layer);
      // The name is copied before the removal can free a run-time layer; only ordinary
      // named layers are remembered anyway.
      if (layer && !layer->dynamic && layer->name && !s->destroyAtRoomEnd)
        g_SavedNames[i] = CopyText(layer->name);
      RemoveElement(s);
    }
    if (s->destroyAtRoomEnd) ParticleSystem_Destroy(i);
  }
}

// Puts the surviving systems into the new room by the name of their former layer. If no layer has
// that name, one is created at the system's depth; a system without a saved name, or whose
// placement failed, goes to a run-time layer at that depth.
void ParticleSystem_RoomStart(CRoom* room) {
  if (!WithLayers()) return;
  if (!room) room = g_RunRoom;
  // Systems created since the room end may have lengthened the table, and the loop reads a name
  // for slots up to its present size.
  GrowSavedNames(g_SystemCount);
  for (int32_t i = 0; i < g_SystemCount; ++i) {
    CParticleSystem* s = g_Systems[i];
    // A system that already has an element was placed when it was created and must not get a
    // second one.
    if (!s || s->layerElement != -1) continue;
    CLayer* layer = nullptr;
    if (const char* name = g_SavedNames[i]) {
      layer = RoomLayers_GetLayerByName(room, name);
      if (!layer) layer = RoomLayers_CreateLayer(room, LayerDepth(s->depth), name);
    }
    if (layer) s->layerElement = PlaceElement(room, layer, 0, i);
    if (s->layerElement == -1)
      s->layerElement = PlaceElement(room, nullptr, LayerDepth(s->depth), i);
  }
  FreeSavedNames();
}

void Particle_Init() {
  ParticleType_FreeAll();
  ParticleSystem_FreeTable();
}

void ParticleSystem_Shutdown() {
  for (int32_t i = 0; i < g_SystemCount; ++i) {
    if (!g_Systems[i]) continue;
    FreeParticles(g_Systems[i]);
    FreeEmitters(g_Systems[i]);
  }
  ParticleType_FreeAll();
  ParticleSystem_FreeTable();
  Particle_FreeShapeTextures();
  FreeSavedNames();
  KV_FREE(g_PendingDepth);
  g_PendingDepth = nullptr;
  g_PendingDepthCount = g_PendingDepthCapacity = 0;
}

// Goes through the full destroy for each slot, so layer elements, the live emitter total and the
// effects' hold on the systems are settled before the table goes. Pending depth changes are
// dropped, as their indices no longer name anything.
void ParticleSystem_FreeTable() {
  for (int32_t i = 0; i < g_SystemCount; ++i) ParticleSystem_Destroy(i);
  KV_FREE(g_Systems);
  g_Systems = nullptr;
  g_SystemCount = 0;
  g_PendingDepthCount = 0;
}

int32_t ParticleSystem_Count() {
  int32_t n = 0;
  for (int32_t i = 0; i < g_SystemCount; ++i) n += g_Systems[i] != nullptr;
  return n;
}

uint32_t ParticleEmitter_LiveTotal() {
  return g_LiveEmitters;
}

// ---- Types -----------------------------------------------------------------------------

ParticleType* ParticleType_Get(int32_t index) {
  if (index < 0 || index >= g_TypeCount) return nullptr;
  return g_Types[index];
}

int32_t ParticleType_Create() {
  const int32_t index = TakeSlot(g_Types, g_TypeCount);
  auto* t = static_cast<ParticleType*>(KV_ALLOC_ZERO(sizeof(ParticleType)));
  SetTypeDefaults(t);
  g_Types[index] = t;
  return index;
}

bool ParticleType_Exists(int32_t index) {
  return ParticleType_Get(index) != nullptr;
}

// Resets in place, so the index and the pointer stay valid for whoever holds them.
void ParticleType_Clear(int32_t index) {
  if (ParticleType* t = ParticleType_Get(index)) SetTypeDefaults(t);
}

void ParticleType_Destroy(int32_t index) {
  ParticleType* t = ParticleType_Get(index);
  if (!t) return;
  SetTypeDefaults(t);
  KV_FREE(t);
  g_Types[index] = nullptr;
}

// Effects are told afterwards, since indices are handed out from 0 again and a remembered one
// could name a different type.
void ParticleType_FreeAll() {
  for (int32_t i = 0; i < g_TypeCount; ++i) KV_FREE(g_Types[i]);
  KV_FREE(g_Types);
  g_Types = nullptr;
  g_TypeCount = 0;
  Effect_ForgetTypes();
}

int32_t ParticleType_Count() {
  int32_t n = 0;
  for (int32_t i = 0; i < g_TypeCount; ++i) n += g_Types[i] != nullptr;
  return n;
}

// ---- Emitters --------------------------------------------------------------------------

ParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s || emitter < 0 || emitter >= s->emitterCount || !s->emitters[emitter].alive)
    return nullptr;
  return &s->emitters[emitter];
}

int32_t ParticleEmitter_Create(int32_t system) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return -1;
  int32_t slot = 0;
  while (slot < s->emitterCount && s->emitters[slot].alive) ++slot;
  // Reached only when no destroyed slot could be reused. Emitters are stored by value, so growing
  // the array moves them all while their indices stay the same.
  if (slot == s->emitterCount) {
    s->emitters = static_cast<ParticleEmitter*>(
        KV_REALLOC(s->emitters, sizeof(ParticleEmitter) * size_t(s->emitterCount + 1)));
    ++s->emitterCount;
  }
  // A reused slot still holds its former emitter's settings and a new one holds indeterminate
  // bytes, so both are reset before being marked alive.
  s->emitters[slot] = ParticleEmitter{};
  s->emitters[slot].alive = true;
  ++g_LiveEmitters;
  return slot;
}

// The slot stays in the array and awaits reuse, so the other emitters keep their indices. Looking
// it up first means a second destroy does not lower the total again.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
  if (ParticleEmitter* e = ParticleEmitter_Get(system, emitter)) {
    e->alive = false;
    --g_LiveEmitters;
  }
}

void ParticleEmitter_FreeAll(int32_t system) {
  if (CParticleSystem* s = ParticleSystem_Get(system)) FreeEmitters(s);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) {
  return ParticleEmitter_Get(system, emitter) != nullptr;
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
  if (ParticleEmitter* e = ParticleEmitter_Get(system, emitter)) {
    *e = ParticleEmitter{};
    // The reset overwrites the alive flag with the rest, so it is set again. The emitter was alive
    // before, hence the live total does not change.
    e->alive = true;
  }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin,
                               float ymax, int32_t shape, int32_t distribution) {
  ParticleEmitter* e = ParticleEmitter_Get(system, emitter);
  if (!e) return;
  e->xmin = xmin, e->xmax = xmax, e->ymin = ymin, e->ymax = ymax;
  e->shape = shape;
  e->distribution = distribution;
}

// Reports a missing system or an index outside the array on the console and changes nothing, where
// the region setter returns silently.
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t count) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s) {
    DebugConsole->Output("part_emitter_stream :: particle system does not exist!");
    return;
  }
  if (emitter < 0 || emitter >= s->emitterCount) {
    DebugConsole->Output("part_emitter_stream :: specified emitter does not exist");
    return;
  }
  s->emitters[emitter].streamType = type;
  s->emitters[emitter].streamCount = count;
}
