// The sequence, instance and curve tables (lowest free id, collector roots), name lookup,
// the objects a sequence creates, releasing an instance's game instances and sounds, and
// the module's shutdown.
#include "sequence/sequence_manager.h"

#include <cstring>

#include "audio/audio_manager.h"
#include "core/memory_manager.h"
#include "run/instance_commands.h"
#include "run/instance_lists.h"
#include "run/instance_map.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_eval_stack.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_properties.h"
#include "sequence/sequence_track.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"

// Owns the tables of sequences, their instances and animation curves, where an object's slot index
// is its id. A stored object is a collector root, so it stays alive while it holds a slot; freeing
// it drops the slot and the root and leaves the memory to the collector. Freeing an instance first
// lets go of the game instances and sounds it drives, which clearing a whole table does not do. A
// recursive walk also collects the objects a sequence can create, and the shutdown functions empty
// the tables before the remaining shared storage goes.
CSequenceManager g_SequenceManager;
// Curves are numbered in their own table, so the same id can belong to a sequence, a sequence
// instance and a curve at once.
CAnimCurveManager g_AnimCurveManager;

// ---- the slot tables --------------------------------------------------------------------

template <typename T>
bool SequenceSlotTable<T>::Add(T* object) {
  // Relies on count being the number of filled slots. Capacity grows 0, 1, 2, 4, 8: with 4 of 4
  // slots filled it becomes 8, and the new object gets id 4.
  if (count == capacity) {
    const int32_t grown = capacity ? capacity * 2 : 1;
    items = static_cast<T**>(
        MemoryManager_Realloc(items, uint32_t(grown) * sizeof(T*), __FILE__, __LINE__));
    // The new slots must be null, since a null entry is what marks a slot as free in the scans
    // here.
    for (int32_t i = capacity; i < grown; ++i) items[i] = nullptr;
    capacity = grown;
  }
  // Takes the lowest free slot, so ids are reused: with 0, 1 and 2 filled and 1 removed, the next
  // object becomes 1. An id kept after its object was freed may therefore lead to another object.
  for (int32_t i = 0; i < capacity; ++i) {
    if (items[i]) continue;
    object->id = i;
    items[i] = object;
    ++count;
    GC_AddRootObject(object);
    return true;
  }
  return false;
}

// Searches by address and does not read the object, so a pointer that is not in the table changes
// nothing. The array does not shrink, and the other ids stay valid.
template <typename T>
void SequenceSlotTable<T>::Remove(T* object) {
  if (!object) return;
  for (int32_t i = 0; i < capacity; ++i) {
    if (items[i] != object) continue;
    items[i] = nullptr;
    --count;
    // Only an object found here is known to be alive: it was a root until now.
    GC_RemoveRootObject(object);
    return;
  }
}

// Also compares addresses only, so the object may already be dead. The entries are converted to
// the base type first, because a base subobject need not share its object's address.
template <typename T>
bool SequenceSlotTable<T>::Contains(const VXObjectBase* object) const {
  if (!object) return false;
  for (int32_t i = 0; i < capacity; ++i)
    if (items[i] && static_cast<const VXObjectBase*>(items[i]) == object) return true;
  return false;
}

namespace {

// Unnamed objects are skipped; names compare byte for byte.
template <typename T>
T* SequenceManager_FindByName(const SequenceSlotTable<T>& table, const char* name) {
  if (!name) return nullptr;
  // When names are shared, the object with the lowest id wins.
  for (int32_t i = 0; i < table.capacity; ++i) {
    T* o = table.items[i];
    if (o && o->name && std::strcmp(o->name, name) == 0) return o;
  }
  return nullptr;
}

}  // namespace

// Drops the roots without deleting the objects. The roots must go before the array that lists them
// is freed. With capacity back at 0, the table can be filled again from id 0.
template <typename T>
void SequenceSlotTable<T>::Clear() {
  for (int32_t i = 0; i < capacity; ++i)
    if (items[i]) GC_RemoveRootObject(items[i]);
  MemoryManager_Free(items);
  items = nullptr;
  count = capacity = 0;
}

// The member definitions are in this source file, so other files link against these
// instantiations, and a new element type needs its own line. They must follow the last member
// definition, as an explicit instantiation covers only members defined by then.
template struct SequenceSlotTable<CSequence>;
template struct SequenceSlotTable<CSequenceInstance>;
template struct SequenceSlotTable<CAnimCurve>;

namespace {

template <typename T>
T* SequenceManager_New(SequenceSlotTable<T>& table) {
  T* object = new T();
  // The table's root keeps the object alive, so the caller gets a pointer it must not delete.
  if (table.Add(object)) return object;
  // Never in practice: the count says a slot is free. The object was never handed out.
  delete object;
  return nullptr;
}

}  // namespace

// ---- sequences and instances ------------------------------------------------------------

CSequence* CSequenceManager::NewSequence() {
  return SequenceManager_New(sequences);
}

CSequence* CSequenceManager::FindSequenceByName(const char* name) const {
  return SequenceManager_FindByName(sequences, name);
}

// Returns -1 for an unknown name; 0 is a valid id.
int32_t CSequenceManager::FindIndexByName(const char* name) const {
  CSequence* s = FindSequenceByName(name);
  return s ? s->id : -1;
}

const char* CSequenceManager::GetName(int32_t id) const {
  CSequence* s = sequences.Get(id);
  return s ? s->name : nullptr;
}

void CSequenceManager::FreeSequence(CSequence* sequence) {
  sequences.Remove(sequence);
}

CSequenceInstance* CSequenceManager::NewInstance() {
  return SequenceManager_New(instances);
}

// The two release steps read the instance, so this needs a live pointer, unlike Remove. They come
// first, while the slot still makes it a root and the collector cannot take it.
void CSequenceManager::FreeInstance(CSequenceInstance* instance) {
  if (!instance) return;
  ReleaseInstanceObjects(instance);
  StopInstanceSounds(instance);
  instances.Remove(instance);
}

void CSequenceManager::ReleaseInstanceObjects(CSequenceInstance* instance) {
  if (!instance || instance->instanceStates.count <= 0) return;
  int32_t position = 0;
  while (auto* e = instance->instanceStates.GetNext(&position, nullptr)) {
    SequenceInstanceState& state = e->value;
    if (state.instanceId < 0) continue;
    CInstance* inst = InstanceIdMap_Find(state.instanceId);
    if (!inst) continue;
    // The game instance is detached before it may be destroyed, so it no longer points back to
    // this sequence instance. One the sequence merely drove, with owned not 1, is detached and
    // lives on.
    inst->instanceFlags &= ~kInstanceFlagSequenceDriven;
    if (inst->extras) inst->extras->sequenceInstance = nullptr;
    if (state.owned == 1) Command_InstanceDestroy(inst);
    // The entry stays in the map, but its id of -1 makes a second call pass over it.
    state.instanceId = -1;
  }
}

void CSequenceManager::StopInstanceSounds(CSequenceInstance* instance) {
  if (!instance || instance->audioStates.count <= 0) return;
  int32_t position = 0;
  while (auto* e = instance->audioStates.GetNext(&position, nullptr)) {
    SequenceAudioState& state = e->value;
    // The emitter id decides whether the entry has anything to stop. Both ids are reset
    // afterwards, so calling this again does not stop sounds that have since taken them.
    if (state.emitter < 0) continue;
    Audio_StopSound(state.voice);
    Audio_StopEmitterSounds(state.emitter);
    state.voice = -1;
    state.emitter = -1;
  }
}

// Bypasses FreeInstance: game instances are not destroyed and sounds are not stopped here.
void CSequenceManager::Clear() {
  sequences.Clear();
  instances.Clear();
}

TrackIdMapType& CSequenceManager::Tracks() {
  // Created on first use, which also covers a call made after FreeTrackIdMap.
  if (!TrackIdMap) TrackIdMap = new TrackIdMapType(128);
  return *TrackIdMap;
}

void CSequenceManager::FreeTrackIdMap() {
  delete TrackIdMap;
  // Without the reset, Tracks would hand out the deleted map. References obtained from it earlier
  // are no longer valid.
  TrackIdMap = nullptr;
}

// ---- the objects a sequence creates -----------------------------------------------------

namespace {

// State of one walk. Sequence, Tracks and Track call one another to follow nested sequences, and
// the two arrays collect the results and stop the recursion.
struct SequenceObjectWalk {
  const CSequenceManager* manager;
  int32_t* objects = nullptr;
  int32_t count = 0;
  // Sequences already walked: a sequence that contains itself is walked once.
  const CSequence** seen = nullptr;
  int32_t seenCount = 0;

  // Frees only the list of seen sequences; the objects array outlives the walk, because GetObjects
  // passes it on.
  ~SequenceObjectWalk() { MemoryManager_Free(seen); }

  void AddObject(int32_t index) {
    if (index == -1) return;
    // Keeps the list free of duplicates: keys naming 5, 5, -1 and 8 give 5 and 8.
    for (int32_t i = 0; i < count; ++i)
      if (objects[i] == index) return;
    objects = static_cast<int32_t*>(
        MemoryManager_Realloc(objects, uint32_t(count + 1) * sizeof(int32_t), __FILE__, __LINE__));
    objects[count++] = index;
  }

  bool Enter(const CSequence* sequence) {
    for (int32_t i = 0; i < seenCount; ++i)
      if (seen[i] == sequence) return false;
    seen = static_cast<const CSequence**>(MemoryManager_Realloc(
        seen, uint32_t(seenCount + 1) * sizeof(CSequence*), __FILE__, __LINE__));
    // Recorded before its tracks are walked, which is what ends a cycle: if A contains B and B
    // contains A, the second visit to A is refused.
    seen[seenCount++] = sequence;
    return true;
  }

  void Sequence(const CSequence* sequence) {
    if (sequence && Enter(sequence)) Tracks(sequence->firstTrack);
  }

  void Tracks(CSequenceBaseTrack* first) {
    for (CSequenceBaseTrack* t = first; t; t = t->nextTrack) Track(t);
  }

  void Track(CSequenceBaseTrack* t) {
    if (t->type == kTrackTypeInstance) {
      if (auto* store = static_cast<CSequenceInstanceTrack*>(t)->Store()) {
        for (int32_t k = 0; k < store->keyframeCount; ++k) {
          Keyframe<CInstanceTrackKey>* kf = store->KeyframeAt(k);
          int32_t position = 0;
          while (auto* e = kf->channels->GetNext(&position, nullptr))
            if (e->value) AddObject(e->value->objectIndex);
        }
      }
    } else if (t->type == kTrackTypeClipMask) {
      auto* clip = static_cast<CSequenceClipMaskTrack*>(t);
      // The mask and subject lists are separate from the sub-tracks, so they need their own walk.
      Tracks(clip->maskTrack);
      Tracks(clip->subjectTrack);
    } else if (t->type == kTrackTypeSequence) {
      if (auto* store = static_cast<CSequenceSequenceTrack*>(t)->Store()) {
        for (int32_t k = 0; k < store->keyframeCount; ++k) {
          Keyframe<CSequenceTrackKey>* kf = store->KeyframeAt(k);
          int32_t position = 0;
          while (auto* e = kf->channels->GetNext(&position, nullptr))
            if (e->value) Sequence(manager->GetSequence(e->value->sequenceId));
        }
      }
    }
    // Runs for all track types, so a track that names no object itself still leads to those below
    // it.
    Tracks(t->firstSubTrack);
  }
};

}  // namespace

// The caller takes over the array, which comes from the memory manager and must be freed there. A
// null sequence, or one that creates nothing, gives a null array and a count of 0.
void CSequenceManager::GetObjects(CSequence* sequence, int32_t** objects, int32_t* count) const {
  SequenceObjectWalk walk{this};
  walk.Sequence(sequence);
  *objects = walk.objects;
  *count = walk.count;
}

// ---- curves -----------------------------------------------------------------------------

CAnimCurve* CAnimCurveManager::NewCurve() {
  return SequenceManager_New(curves);
}

CAnimCurve* CAnimCurveManager::FindCurveByName(const char* name) const {
  return SequenceManager_FindByName(curves, name);
}

int32_t CAnimCurveManager::FindIndexByName(const char* name) const {
  CAnimCurve* c = FindCurveByName(name);
  return c ? c->id : -1;
}

const char* CAnimCurveManager::GetName(int32_t id) const {
  CAnimCurve* c = curves.Get(id);
  return c ? c->name : nullptr;
}

void CAnimCurveManager::FreeCurve(CAnimCurve* curve) {
  curves.Remove(curve);
}

void CAnimCurveManager::Clear() {
  curves.Clear();
}

// ---- shutdown ---------------------------------------------------------------------------

void SequenceManagers_FreeAll() {
  g_SequenceManager.Clear();
  g_AnimCurveManager.Clear();
  // The prototypes go with the collector's world that this shutdown ends.
  SequencePrototypes_Reset();
}

// Goes further than SequenceManagers_FreeAll, after which the tables can still be refilled: it
// also frees the track id map, the evaluation stack, the pending lists and the curve scratch
// storage.
void Sequences_FreeAtExit() {
  SequenceManagers_FreeAll();
  g_SequenceManager.FreeTrackIdMap();
  SequenceEvalStack_Free();
  PendingSequenceLists_Free();
  AnimCurve_FreeScratch();
}
