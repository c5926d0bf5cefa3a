// Tracks: ids and the track-id map, the track lists, tags and links, owned curves, the
// marking and the two free paths, and the parameter tracks' evaluation cache.
#include "sequence/sequence_track.h"

#include "core/memory_manager.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_properties.h"
#include "vm/gc_hooks.h"

// Builds, links and tears down the tracks that hold a sequence's keyframes. Constructing a track
// gives it an id and files it in the manager's track-id map, which is where link tags later find
// their target. A linked track reads its keyframes from the end of its link chain, and marking
// follows that same path so the borrowed store stays alive. Tracks, curves and stores belong to
// the collector, while tags, names and arrays are plain memory freed in the destructors. Curve
// table and id map entries are dropped earlier, through Release, when either free path starts.
int32_t NextTrackId = 0;

// Adding A, B, then C gives the order C, B, A. Both sibling pointers of the track are overwritten,
// so it must not be in another list at that time.
void SequenceTrackList_AddHead(CSequenceBaseTrack** first, CSequenceBaseTrack** last,
                               CSequenceBaseTrack* track) {
  track->nextTrack = *first;
  track->prevTrack = nullptr;
  // In an empty list the new track is also the last one; otherwise the tail stays as it was.
  if (*first) {
    (*first)->prevTrack = track;
  } else {
    *last = track;
  }
  *first = track;
  // The two neighbours now refer to each other, so the collector is told of both directions.
  if (CSequenceBaseTrack* next = track->nextTrack) {
    GC_WriteBarrier(track, next);
    GC_WriteBarrier(next, track);
  }
}

// ---- the base track ---------------------------------------------------------------------

CSequenceBaseTrack::CSequenceBaseTrack() : trackId(NextTrackId++) {
  objectKind = kSequenceKindTrack;
  BuildSequenceTrackPrototype(this);
  // The entry is made before any derived constructor body runs. Ids count up from 0, so a link
  // tag's default id of -1 matches no track numbered by this counter.
  g_SequenceManager.Tracks().Insert(trackId, this);
}

CSequenceBaseTrack::~CSequenceBaseTrack() {
  // Only the pointer array is freed here; the curves are collected objects and are not deleted
  // with the track.
  MemoryManager_Free(ownedCurves);
  ownedCurves = nullptr;
  ownedCurveCount = ownedCurveCapacity = 0;
  if (tags) {
    // The map holds bare pointers, so the tags are deleted one by one before the map itself goes.
    int32_t position = 0;
    while (auto* e = tags->GetNext(&position, nullptr)) delete e->value;
    delete tags;
    tags = nullptr;
  }
  MemoryManager_Free(name);
  name = nullptr;
}

void CSequenceBaseTrack::SetupPrototype() {
  BuildSequenceTrackPrototype(this);
}

// Track types without keyframes (groups, clip masks and their two parts) keep this null answer;
// CSequenceKeyedTrack overrides it.
IKeyframeStore** CSequenceBaseTrack::GetKeyframeStoreRef() {
  return nullptr;
}

IKeyframeStore* CSequenceBaseTrack::GetKeyframeStore() {
  return nullptr;
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack() {
  auto* link = static_cast<TagLink*>(GetTag(kTrackTagLink));
  if (!link) return nullptr;
  // Only a successful lookup is cached. A target that is not loaded yet is therefore looked up
  // again on the next call, while a found one is not looked up again through this tag.
  if (!link->linkedTrack) {
    if (g_SequenceManager.TrackIdMap) {
      if (CSequenceBaseTrack** found = g_SequenceManager.TrackIdMap->Find(link->linkedTrackId))
        link->linkedTrack = *found;
    }
  }
  return link->linkedTrack;
}

CSequenceBaseTrack* CSequenceBaseTrack::FollowLinks() {
  // Chains are short; a few visited tracks are kept on the stack, more on the heap.
  constexpr int32_t kInline = 16;
  CSequenceBaseTrack* inlineSeen[kInline];
  CSequenceBaseTrack** seen = inlineSeen;
  int32_t seenCount = 0, seenCapacity = kInline;
  // This track counts as visited from the start, so a link to itself ends the walk at once and
  // returns this track.
  seen[seenCount++] = this;
  CSequenceBaseTrack* track = this;
  while (CSequenceBaseTrack* next = track->GetLinkedTrack()) {
    bool repeated = false;
    for (int32_t i = 0; i < seenCount && !repeated; ++i) repeated = seen[i] == next;
    // With links A to B, B to C and C back to B, a walk from A stops at C, because B was already
    // seen.
    if (repeated) break;
    // The 17th distinct track is the first to need the heap: the capacity becomes 32 and the 16
    // stack entries are copied over. Later growth also frees the previous heap block.
    if (seenCount == seenCapacity) {
      seenCapacity *= 2;
      auto* grown = static_cast<CSequenceBaseTrack**>(MemoryManager_Alloc(
          uint32_t(seenCapacity) * sizeof(CSequenceBaseTrack*), __FILE__, __LINE__, false));
      for (int32_t i = 0; i < seenCount; ++i) grown[i] = seen[i];
      if (seen != inlineSeen) MemoryManager_Free(seen);
      seen = grown;
    }
    seen[seenCount++] = next;
    track = next;
  }
  if (seen != inlineSeen) MemoryManager_Free(seen);
  return track;
}

IKeyframeStore* CSequenceBaseTrack::GetKeyframeStoreFollowingLinks() {
  // FollowLinks never returns null, so the result can be used without a check; the store it gives
  // may still be null.
  return FollowLinks()->GetKeyframeStore();
}

int32_t CSequenceBaseTrack::GetKeyframeCount() {
  IKeyframeStore* store = GetKeyframeStoreFollowingLinks();
  return store ? store->GetKeyframeCount() : 0;
}

CAnimCurve* CSequenceBaseTrack::FindOwnedCurve(int32_t curveId) {
  for (int32_t i = 0; i < ownedCurveCount; ++i) {
    CAnimCurve* c = ownedCurves[i];
    if (c && c->id == curveId) return c;
  }
  return nullptr;
}

void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve) {
  if (!curve) return;
  if (ownedCurveCount == ownedCurveCapacity) {
    // Capacity runs 0, 1, 2, 4, 8, so a fifth curve grows the array to eight slots.
    ownedCurveCapacity = ownedCurveCapacity ? ownedCurveCapacity * 2 : 1;
    ownedCurves = static_cast<CAnimCurve**>(MemoryManager_Realloc(
        ownedCurves, uint32_t(ownedCurveCapacity) * sizeof(CAnimCurve*), __FILE__, __LINE__));
  }
  ownedCurves[ownedCurveCount++] = curve;
  GC_WriteBarrier(this, curve);
}

void CSequenceBaseTrack::AddSubTrack(CSequenceBaseTrack* track) {
  if (!track) return;
  // The list function reports only the sibling references to the collector; the parent and child
  // references are reported below.
  SequenceTrackList_AddHead(&firstSubTrack, &lastSubTrack, track);
  track->parentTrack = this;
  GC_WriteBarrier(this, track);
  GC_WriteBarrier(track, this);
}

void CSequenceBaseTrack::SetTag(TrackTag* tag) {
  if (!tag) return;
  if (!tags) tags = new TrackTagMap(8);
  if (TrackTag** old = tags->Find(tag->type)) {
    // Setting the very tag that is already held must not delete it, since the slot would then keep
    // a dangling pointer.
    if (*old != tag) delete *old;
    *old = tag;
    return;
  }
  tags->Insert(tag->type, tag);
}

TrackTag* CSequenceBaseTrack::GetTag(int32_t tagType) const {
  if (!tags) return nullptr;
  TrackTag* const* found = tags->Find(tagType);
  return found ? *found : nullptr;
}

void CSequenceBaseTrack::RemoveTag(int32_t tagType) {
  if (!tags) return;
  const int32_t slot = tags->FindSlot(tagType);
  if (slot < 0) return;
  // The tag is deleted while its slot is still filled, as the pointer is read from the entry that
  // DeleteSlot removes.
  delete tags->entries[slot].value;
  tags->DeleteSlot(slot);
}

// Parents, children and siblings refer to each other in circles, so references are queued on the
// work list and not marked by recursion. If the base call returns false, nothing further is
// queued.
bool CSequenceBaseTrack::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!VXObjectBase::Mark(bitmap, bitmapLength)) return false;
  for (int32_t i = 0; i < ownedCurveCount; ++i)
    if (ownedCurves[i]) GC_AddToWorkList(ownedCurves[i], false);
  if (parentTrack) GC_AddToWorkList(parentTrack, false);
  for (CSequenceBaseTrack* t = firstSubTrack; t; t = t->nextTrack) GC_AddToWorkList(t, false);
  // Each track queues its successor, so every later track of the list is reached.
  if (nextTrack) GC_AddToWorkList(nextTrack, false);
  if (IKeyframeStore* store = GetKeyframeStoreFollowingLinks()) GC_AddToWorkList(store, false);
  // The track's own store too: it is still referenced, and in use again once the link goes.
  if (IKeyframeStore* own = GetKeyframeStore()) GC_AddToWorkList(own, false);
  // The link tag is not a collected object and cannot keep its cached target alive, so the track
  // does it here.
  if (CSequenceBaseTrack* linked = GetLinkedTrack()) GC_AddToWorkList(linked, false);
  return true;
}

void CSequenceBaseTrack::Release() {
  for (int32_t i = 0; i < ownedCurveCount; ++i)
    if (ownedCurves[i]) g_AnimCurveManager.FreeCurve(ownedCurves[i]);
  if (TrackIdMapType* map = g_SequenceManager.TrackIdMap) {
    const int32_t slot = map->FindSlot(trackId);
    // The entry is removed only if it still names this track; another track filed under the same
    // id keeps its place.
    if (slot >= 0 && map->entries[slot].value == this) map->DeleteSlot(slot);
  }
}

void CSequenceBaseTrack::Free(bool keepMap) {
  // Release must come before the delete, because it walks the owned curve array that the
  // destructor frees.
  Release();
  VXObjectBase::PreFree();
  FreeInternal(keepMap, nullptr);
  delete this;
}

// The same clean-up as Free, but the object itself is not deleted here.
void CSequenceBaseTrack::PreFree() {
  Release();
  VXObjectBase::PreFree();
}

// ---- clip masks -------------------------------------------------------------------------

CSequenceClipMaskTrack::CSequenceClipMaskTrack() {
  type = kTrackTypeClipMask;
  // While the base constructor runs, virtual calls do not reach this class, so the prototype set
  // there is the base one and this call applies the clip mask's own.
  BuildSequenceClipMaskTrackPrototype(this);
}

void CSequenceClipMaskTrack::SetupPrototype() {
  BuildSequenceClipMaskTrackPrototype(this);
}

bool CSequenceClipMaskTrack::Mark(uint32_t* bitmap, int32_t bitmapLength) {
  if (!CSequenceBaseTrack::Mark(bitmap, bitmapLength)) return false;
  if (!GetLinkedTrack()) {
    if (maskTrack) GC_AddToWorkList(maskTrack, false);
    if (subjectTrack) GC_AddToWorkList(subjectTrack, false);
  }
  return true;
}

// ---- parameter tracks -------------------------------------------------------------------

CSequenceParameterTrack::~CSequenceParameterTrack() {
  SequenceEvalCache& c = evalCache;
  // The loop needs the points table and channel count, so the per-channel arrays go before the
  // table that holds them.
  for (int32_t i = 0; i < c.channelCount; ++i) MemoryManager_Free(c.points[i]);
  MemoryManager_Free(c.points);
  MemoryManager_Free(c.pointCounts);
  MemoryManager_Free(c.capacities);
  c = SequenceEvalCache();
}

void CSequenceParameterTrack::EnsureEvalChannel(int32_t channel) {
  SequenceEvalCache& c = evalCache;
  if (channel < c.channelCount) return;
  // The table grows to exactly the size needed: with one channel present, asking for channel 3
  // gives four entries, and 1 to 3 are set up as not built.
  const int32_t n = channel + 1;
  c.pointCounts = static_cast<int32_t*>(
      MemoryManager_Realloc(c.pointCounts, uint32_t(n) * sizeof(int32_t), __FILE__, __LINE__));
  c.capacities = static_cast<int32_t*>(
      MemoryManager_Realloc(c.capacities, uint32_t(n) * sizeof(int32_t), __FILE__, __LINE__));
  c.points = static_cast<SequencePoint**>(
      MemoryManager_Realloc(c.points, uint32_t(n) * sizeof(SequencePoint*), __FILE__, __LINE__));
  for (int32_t i = c.channelCount; i < n; ++i) {
    c.pointCounts[i] = -1;
    c.capacities[i] = 0;
    c.points[i] = nullptr;
  }
  // Raised last, since the loop above starts from the old count to leave existing channels
  // untouched.
  c.channelCount = n;
}

void CSequenceParameterTrack::AppendEvalPoint(int32_t channel, float x, float y) {
  if (channel < 0) return;
  EnsureEvalChannel(channel);
  SequenceEvalCache& c = evalCache;
  // A channel not built yet has count -1, which would miss the capacity test below and write
  // before the start of the array.
  if (c.pointCounts[channel] < 0) c.pointCounts[channel] = 0;
  if (c.pointCounts[channel] == c.capacities[channel]) {
    // Five points appended to a new channel take its capacity through 1, 2, 4 and 8.
    const int32_t grown = c.capacities[channel] ? c.capacities[channel] * 2 : 1;
    c.points[channel] = static_cast<SequencePoint*>(MemoryManager_Realloc(
        c.points[channel], uint32_t(grown) * sizeof(SequencePoint), __FILE__, __LINE__));
    c.capacities[channel] = grown;
  }
  c.points[channel][c.pointCounts[channel]++] = SequencePoint{x, y};
}

void CSequenceParameterTrack::ClearEvalChannel(int32_t channel) {
  // The count becomes 0, not -1, so the channel reads as built but empty, and its capacity is
  // reused. A channel outside the table is ignored and the table does not grow.
  if (channel >= 0 && channel < evalCache.channelCount) evalCache.pointCounts[channel] = 0;
}

CSequenceRealTrack::CSequenceRealTrack() : CSequenceParameterTrackOf(kTrackTypeReal) {
  BuildSequenceRealTrackPrototype(this);
}

void CSequenceRealTrack::SetupPrototype() {
  BuildSequenceRealTrackPrototype(this);
}

CSequenceColorTrack::CSequenceColorTrack() : CSequenceParameterTrackOf(kTrackTypeColor) {
  BuildSequenceColourTrackPrototype(this);
}

void CSequenceColorTrack::SetupPrototype() {
  BuildSequenceColourTrackPrototype(this);
}

// ---- making a track of a type -----------------------------------------------------------

CSequenceBaseTrack* SequenceTrack_Create(int32_t type) {
  // Each class made here registers itself in the track-id map through the base constructor, so the
  // result is already findable by id.
  switch (type) {
    case kTrackTypeBase:
      return new CSequenceBaseTrack();
    case kTrackTypeGraphic:
      return new CSequenceGraphicTrack();
    case kTrackTypeAudio:
      return new CSequenceAudioTrack();
    case kTrackTypeReal:
      return new CSequenceRealTrack();
    case kTrackTypeColor:
      return new CSequenceColorTrack();
    case kTrackTypeBool:
      return new CSequenceBoolTrack();
    case kTrackTypeString:
      return new CSequenceStringTrack();
    case kTrackTypeSequence:
      return new CSequenceSequenceTrack();
    case kTrackTypeClipMask:
      return new CSequenceClipMaskTrack();
    case kTrackTypeClipMaskMask:
      return new CSequenceClipMask_MaskTrack();
    case kTrackTypeClipMaskSubject:
      return new CSequenceClipMask_SubjectTrack();
    case kTrackTypeGroup:
      return new CSequenceGroupTrack();
    case kTrackTypeSpriteFrames:
      return new CSequenceSpriteFramesTrack();
    case kTrackTypeInstance:
      return new CSequenceInstanceTrack();
    default:
      // No track is constructed on this path, so no id is used up.
      return nullptr;
  }
}
