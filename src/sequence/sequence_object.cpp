// The sequence base class's serials and free paths, sequences, sequence instances,
// evaluation nodes and the track paths that key an instance's states.
#include "sequence/sequence_object.h"

#include "core/memory_manager.h"
#include "run/instance_map.h"
#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_properties.h"
#include "sequence/sequence_track.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"

// Gives sequence objects their change stamps, collector marking and clean-up. Each object takes a
// stamp from this shared counter when built and a newer one in MarkChanged, and IsChangedSince
// compares that stamp with a serial the caller remembers. The Mark overrides queue what an object
// refers to, by pointer or by id, so a new reference to a collected object needs a line there too.
// Track paths act as map keys by content, and the owning instance frees them.
int32_t SequenceChangeSerial = 1;

// A missing name would compile and leave a null pointer at the end of the list.
const char* const kSequenceEventMemberNames[kSequenceEventKindCount] = {
    "event_create",     "event_destroy",  "event_clean_up",    "event_step",
    "event_step_begin", "event_step_end", "event_async_system"};

// ---- the base class ---------------------------------------------------------------------

CSequenceBaseClass::CSequenceBaseClass() : VXObjectBase(0, KIND_UNSET) {
  VXObject_Register(this);
  // The counter ends one past both serials, so the first IsChangedSince call runs Refresh.
  changeSerial = refreshSerial = SequenceChangeSerial++;
}

void CSequenceBaseClass::Free(bool keepMap) {
  VXObjectBase::PreFree();
  FreeInternal(keepMap, nullptr);
  delete this;
}

// Unlike Free, this skips PreFree and hands the deferred list on to FreeInternal. In both, the
// object is gone on return.
void CSequenceBaseClass::ThreadFree(bool keepMap, GCDeferredList* deferred) {
  FreeInternal(keepMap, deferred);
  delete this;
}

void CSequenceBaseClass::Refresh() {}

bool CSequenceBaseClass::IsChangedSince(int32_t serial) {
  // Refresh runs again only after the counter has moved, which a new or changed object elsewhere
  // also causes. It comes before the comparison because it may alter changeSerial.
  if (refreshSerial < SequenceChangeSerial) {
    Refresh();
    refreshSerial = SequenceChangeSerial;
  }
  // With a stamp of 5, a caller that remembers 4 gets true and one that remembers 5 gets false.
  return serial < changeSerial;
}

void CSequenceBaseClass::MarkChanged() {
  changeSerial = SequenceChangeSerial++;
}

// ---- track paths ------------------------------------------------------------------------

void TrackPath_Free(TrackPath* path) {
  if (!path) return;
  MemoryManager_Free(path->items);
  MemoryManager_Free(path);
}

// Mixes the pointers in order, so the same tracks in another order normally hash differently. A
// null path and an empty one share the starting value, though Equal keeps them apart.
uint32_t TrackPathKey::Hash(const TrackPath* path) {
  uint32_t h = 0x811C9DC5u;
  for (int32_t i = 0; path && i < path->count; ++i)
    h = (h ^ GC_HashPointer(path->items[i])) * 16777619u;
  return h;
}

bool TrackPathKey::Equal(const TrackPath* a, const TrackPath* b) {
  if (a == b) return true;
  if (!a || !b || a->count != b->count) return false;
  for (int32_t i = 0; i < a->count; ++i)
    if (a->items[i] != b->items[i]) return false;
  return true;
}

namespace {

// The paths are the map's own copies.
template <typename Map>
void SequenceObject_FreePathKeys(Map& map) {
  // The entries still point at freed keys afterwards, so this suits only a map about to be
  // destroyed.
  int32_t position = 0;
  while (auto* e = map.GetNext(&position, nullptr)) TrackPath_Free(e->key);
}

// A sequence id names a live slot of the sequence table.
CSequence* SequenceObject_SequenceById(int32_t id) {
  return g_SequenceManager.GetSequence(id);
}

}  // namespace

// ---- sequences --------------------------------------------------------------------------

CSequence::CSequence() {
  objectKind = kSequenceKindSequence;
  BuildSequencePrototype(this);
  messageEventKeyframes = new CKeyFrameStore<CMessageEventKey>();
  GC_WriteBarrier(this, messageEventKeyframes);
  momentKeyframes = new CKeyFrameStore<CMomentEventKey>();
  GC_WriteBarrier(this, momentKeyframes);
}

CSequence::~CSequence() {
  // Only the name is owned outright; the keyframe stores and tracks are left to the collector.
  MemoryManager_Free(name);
  name = nullptr;
}

bool CSequence::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  if (messageEventKeyframes) GC_AddToWorkList(messageEventKeyframes, false);
  if (momentKeyframes) GC_AddToWorkList(momentKeyframes, false);
  for (CSequenceBaseTrack* t = firstTrack; t; t = t->nextTrack) GC_AddToWorkList(t, false);
  return true;
}

void CSequence::AddTrack(CSequenceBaseTrack* track) {
  if (!track) return;
  // Adding at the head puts the newest track first: adding A and then B lists B, A.
  SequenceTrackList_AddHead(&firstTrack, &lastTrack, track);
  track->parentTrack = nullptr;
  GC_WriteBarrier(this, track);
}

// ---- sequence instances -----------------------------------------------------------------

CSequenceInstance::CSequenceInstance() {
  objectKind = kSequenceKindInstance;
  BuildSequenceInstancePrototype(this);
}

CSequenceInstance::~CSequenceInstance() {
  SequenceObject_FreePathKeys(audioStates);
  SequenceObject_FreePathKeys(instanceStates);
}

bool CSequenceInstance::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  // The sequence is held by id, so it is looked up on each marking, and an id with no live object
  // is skipped.
  if (CSequence* s = SequenceObject_SequenceById(sequenceId)) GC_AddToWorkList(s, false);
  if (firstEvalNode) GC_AddToWorkList(firstEvalNode, false);
  if (instanceStates.count > 0) {
    int32_t position = 0;
    while (auto* e = instanceStates.GetNext(&position, nullptr)) {
      if (e->value.instanceId < 0) continue;
      if (CInstance* inst = InstanceIdMap_Find(e->value.instanceId)) GC_AddToWorkList(inst, false);
    }
  }
  return true;
}

// ---- evaluation nodes -------------------------------------------------------------------

TrackEvalNode::TrackEvalNode() {
  objectKind = kSequenceKindEvalNode;
  BuildSequenceEvalNodePrototype(this);
  assetValue.sequence = nullptr;
  assetValue.second = 0;
}

bool TrackEvalNode::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  if (track) {
    GC_AddToWorkList(track, false);
    // The pointer is followed only under the type test that NodeGetSequence also makes.
    if (track->type == kTrackTypeSequence && assetValue.sequence)
      GC_AddToWorkList(assetValue.sequence, false);
  }
  if (nextNode) GC_AddToWorkList(nextNode, false);
  // With parent, sibling and child links all queued, a reference to one node keeps its ancestors
  // and their children alive.
  if (parentNode) GC_AddToWorkList(parentNode, false);
  if (firstChildNode) GC_AddToWorkList(firstChildNode, false);
  return true;
}
