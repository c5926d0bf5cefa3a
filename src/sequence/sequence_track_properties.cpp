// The script properties of tracks (the rows every track shares, the interpolation of
// parameter tracks, the mask and subject of clip masks), the track-list reading and
// writing, and the tag and sub-type changes the setters make.
#include <array>
#include <cstring>

#include "core/console.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_properties.h"
#include "sequence/sequence_track.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

using namespace seqprop;

// ---- tags, names and reach --------------------------------------------------------------

namespace {

// Brings the presence of one tag in line with the wanted state. Nothing happens when the two
// already agree, so hiding a hidden track adds no second tag. Any type other than
// kTrackTagInvisible gets a TagDisable, which suits the two callers below, the only ones in this
// namespace's reach.
void SequenceTrack_SetTagState(CSequenceBaseTrack* track, int32_t tagType, bool tagged) {
  const bool hasTag = track->GetTag(tagType) != nullptr;
  if (hasTag == tagged) return;
  // The map can still be null at this point, and SetTag needs somewhere to put the new tag.
  if (!track->tags) track->tags = new TrackTagMap(8);
  if (tagged) {
    if (tagType == kTrackTagInvisible) {
      track->SetTag(new TagInvisible());
    } else {
      track->SetTag(new TagDisable());
    }
  } else {
    track->RemoveTag(tagType);
  }
}

struct SequenceSubTypeName {
  const char* name;
  int32_t subType;
};

// Matched by exact, case-sensitive comparison in SetSubTypeFromName.
const SequenceSubTypeName kSequenceSubTypeNames[] = {
    {"position", 14},    {"scale", 15},       {"gain", 5},         {"pitch", 6},
    {"falloff", 7},      {"rotation", 8},     {"blend_add", 9},    {"blend_multiply", 10},
    {"mask", 12},        {"subject", 13},     {"origin", 16},      {"image_speed", 17},
    {"image_index", 18}, {"image_angle", 19}, {"image_blend", 20},
};

// Deeper than this, a track tree is taken to reach anything: no real sequence nests so far.
constexpr int32_t kSequenceTrackReachDepth = 1024;

// Depth-first search down from one track. Both uses, the track-list write and ClipPart, refuse a
// track when this answers true, so answering true past the depth limit rejects an overly deep tree
// instead of recursing on.
bool SequenceTrack_ReachesFrom(const CSequenceBaseTrack* from, const CSequenceBaseTrack* target,
                               int32_t depth) {
  if (!from) return false;
  // A track reaches itself, which is what stops a track from becoming its own child. The root is
  // depth 0, so the limit first bites at depth 1025.
  if (from == target || depth > kSequenceTrackReachDepth) return true;
  // Only the children are walked through nextTrack; the siblings of the starting track are not
  // part of what it holds.
  for (const CSequenceBaseTrack* t = from->firstSubTrack; t; t = t->nextTrack)
    if (SequenceTrack_ReachesFrom(t, target, depth + 1)) return true;
  // Mask and subject hang on pointers of their own and not on the sub-track list, so they need a
  // separate descent. Either may be null, which the first test of the function answers with false.
  if (from->type == kTrackTypeClipMask) {
    auto* clip = static_cast<const CSequenceClipMaskTrack*>(from);
    if (SequenceTrack_ReachesFrom(clip->maskTrack, target, depth + 1)) return true;
    if (SequenceTrack_ReachesFrom(clip->subjectTrack, target, depth + 1)) return true;
  }
  return false;
}

}  // namespace

// Visibility is stored inverted: a visible track is one without the invisible tag.
void CSequenceBaseTrack::SetVisible(bool visible) {
  SequenceTrack_SetTagState(this, kTrackTagInvisible, !visible);
}

// Inverted in the same way: enabling removes the disable tag, disabling adds it.
void CSequenceBaseTrack::SetEnabled(bool enabled) {
  SequenceTrack_SetTagState(this, kTrackTagDisable, !enabled);
}

// Clears the sub-type before looking the name up, so a null or unknown name ends at 0 and does not
// keep the value of the former name. Renaming a track from "gain" to "Gain" therefore takes the
// sub-type from 5 to 0.
void CSequenceBaseTrack::SetSubTypeFromName() {
  subType = 0;
  if (!name) return;
  for (const SequenceSubTypeName& row : kSequenceSubTypeNames) {
    if (std::strcmp(name, row.name) == 0) {
      subType = row.subType;
      return;
    }
  }
}

bool CSequenceBaseTrack::Reaches(const CSequenceBaseTrack* target) const {
  return SequenceTrack_ReachesFrom(this, target, 0);
}

// ---- track lists ------------------------------------------------------------------------

RValue& SequenceTrackList_Read(CSequenceBaseTrack* first, RValue& result, int64_t index) {
  // The list stores no length, so one walk counts it first; the count serves both the range check
  // and the size of the array.
  int32_t count = 0;
  for (CSequenceBaseTrack* t = first; t; t = t->nextTrack) ++count;
  if (HasIndex(index)) {
    // Valid indices run from 0 to count - 1. The check has to come before the walk, which follows
    // nextTrack without testing for null. With three tracks, index 2 follows two links and index 3
    // is refused.
    if (index < 0 || index >= count) IndexOutside(index, count);
    CSequenceBaseTrack* t = first;
    for (int64_t i = 0; i < index; ++i) t = t->nextTrack;
    return Object(result, t);
  }
  // Whatever the result held is released before the array takes its place. An empty list yields an
  // empty array.
  RValue_Free(&result);
  RValue_MakeArray(&result);
  if (count == 0) return result;
  Array_Resize(result.arr, count);
  int32_t i = 0;
  for (CSequenceBaseTrack* t = first; t; t = t->nextTrack, ++i) {
    // The entry is filled in by hand, so the collector has to be told separately that the array
    // now refers to the track.
    RValue* e = Array_Entry(result.arr, i);
    e->obj = t;
    e->flags = 0;
    e->kind = KIND_OBJECT;
    GC_WriteBarrier(result.arr, t);
  }
  return result;
}

// Replaces a whole list. All checks run before the first link is touched, so a refused array
// leaves the old list as it was. When parent is null, the search for cycles is skipped and
// parentTrack is left alone.
void SequenceTrackList_Write(VXObjectBase* holder, CSequenceBaseTrack* parent,
                             CSequenceBaseTrack** first, CSequenceBaseTrack** last, RValue* value,
                             int64_t index) {
  if (HasIndex(index))
    VM_ThrowError("Can't currently set an individual element of the tracks property");
  RefDynamicArrayOfRValue* arr = ListArray(value, "Invalid array passed to tracks property");
  if (!arr) return;
  const int32_t length = Array_Length(arr);
  // Every entry is checked to be a track here, which is what the static_casts in the later loops
  // rest on.
  for (int32_t i = 0; i < length; ++i) {
    if (!ObjectOfKind(Array_Entry(arr, i), kSequenceKindTrack))
      VM_ThrowError("Entry %d in array passed to tracks property is not a track", int(i));
  }
  // The list is linked through the tracks themselves: a track twice in one list, or a
  // track that holds its new parent, would make every walk of the tree endless.
  for (int32_t i = 0; i < length; ++i) {
    auto* t = static_cast<CSequenceBaseTrack*>(Array_Entry(arr, i)->obj);
    // Each track is compared with those before it; four tracks take at most six comparisons.
    for (int32_t j = 0; j < i; ++j)
      if (Array_Entry(arr, j)->obj == t) VM_ThrowError("Invalid array passed to tracks property");
    if (parent && t->Reaches(parent)) VM_ThrowError("Invalid array passed to tracks property");
  }
  *first = *last = nullptr;
  // Both ends were just cleared, so an empty array leaves an empty list. For A, B, C the loop sets
  // first to A, links A-B and B-C both ways, leaves C without a successor, and last becomes C.
  CSequenceBaseTrack* previous = nullptr;
  for (int32_t i = 0; i < length; ++i) {
    auto* t = static_cast<CSequenceBaseTrack*>(Array_Entry(arr, i)->obj);
    t->prevTrack = previous;
    t->nextTrack = nullptr;
    if (previous) {
      previous->nextTrack = t;
      // Both tracks gained a reference to the other, so each direction needs its own barrier.
      GC_WriteBarrier(previous, t);
      GC_WriteBarrier(t, previous);
    } else {
      *first = t;
    }
    if (parent) {
      t->parentTrack = parent;
      GC_WriteBarrier(t, parent);
    }
    // Recorded for every track, not just for the two ends the holder points at.
    GC_WriteBarrier(holder, t);
    previous = t;
  }
  *last = previous;
}

// ---- the rows every track shares --------------------------------------------------------

namespace {

CSequenceBaseTrack* Track(CInstance* self) {
  return Self<CSequenceBaseTrack>(self);
}

RValue& TrackGetType(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, Track(self)->type);
}

RValue& TrackGetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Text(result, Track(self)->name);
}
// The name has to be replaced before the sub-type is derived from it. Writing the name is the only
// way a script changes subType, since that row has no setter.
RValue& TrackSetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  CSequenceBaseTrack* t = Track(self);
  ReplaceText(&t->name, args[0]);
  t->SetSubTypeFromName();
  return result;
}

RValue& TrackGetSubType(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, Track(self)->subType);
}

// Builds an int32 value by hand. The whole 64-bit payload is cleared first, so no bits of the
// previous value stay in the upper half.
RValue& TrackGetTraits(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  RValue_Free(&result);
  result.v64 = 0;
  result.v32 = Track(self)->traits;
  result.flags = 0;
  result.kind = KIND_INT32;
  return result;
}
RValue& TrackSetTraits(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  Track(self)->traits = RValue_ToInt32(args[0]);
  return result;
}

RValue& TrackGetTracks(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  return SequenceTrackList_Read(Track(self)->firstSubTrack, result, GetterIndex(args));
}
// The track is both the holder told to the collector and the parent, so the new children get their
// parentTrack set and a track that holds this one is refused.
RValue& TrackSetTracks(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  CSequenceBaseTrack* t = Track(self);
  SequenceTrackList_Write(t, t, &t->firstSubTrack, &t->lastSubTrack, args[0], SetterIndex(args));
  return result;
}

RValue& TrackGetVisible(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Flag(result, Track(self)->IsVisible());
}
RValue& TrackSetVisible(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  Track(self)->SetVisible(RValue_ToBool(args[0]));
  return result;
}

// Enabled means that the disable tag is absent, the mirror of what SetEnabled writes.
RValue& TrackGetEnabled(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Flag(result, !Track(self)->HasDisableTag());
}
RValue& TrackSetEnabled(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  Track(self)->SetEnabled(RValue_ToBool(args[0]));
  return result;
}

RValue& TrackGetLinked(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Flag(result, Track(self)->GetLinkedTrack() != nullptr);
}
RValue& TrackGetLinkedTrack(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Object(result, Track(self)->GetLinkedTrack());
}

// On a linked track the links are followed, so a script that reads or writes keyframes there works
// on the store of the track it is linked to.
IKeyframeStore* TrackStore(CSequenceBaseTrack* t) {
  return t->GetLinkedTrack() ? t->GetKeyframeStoreFollowingLinks() : t->GetKeyframeStore();
}

// A track without a store reads as -1, while writing to it below is an error.
RValue& TrackGetKeyframes(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  IKeyframeStore* store = TrackStore(Track(self));
  if (!store) return Number(result, -1.0);
  return SequenceKeyframes_Read(store, result, GetterIndex(args));
}
// Only whole-list writes get past the first check, so the index handed on is the "no index" value.
RValue& TrackSetKeyframes(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  const int64_t index = SetterIndex(args);
  if (HasIndex(index))
    VM_ThrowError("Can't currently set an individual element of the keyframes property");
  IKeyframeStore* store = TrackStore(Track(self));
  if (!store) VM_ThrowError("Track data is corrupted");
  SequenceKeyframes_Write(store, args[0], index);
  return result;
}

// Rows with a null setter are read-only. The length 10 is written out again in TrackRowsWith, so a
// row added here has to change the number there as well.
constexpr std::array<VXBuiltinAccessor, 10> kTrackAccessors = {{
    {"type", TrackGetType, nullptr},
    {"name", TrackGetName, TrackSetName},
    {"subType", TrackGetSubType, nullptr},
    {"traits", TrackGetTraits, TrackSetTraits},
    {"tracks", TrackGetTracks, TrackSetTracks},
    {"visible", TrackGetVisible, TrackSetVisible},
    {"enabled", TrackGetEnabled, TrackSetEnabled},
    {"linked", TrackGetLinked, nullptr},
    {"linkedTrack", TrackGetLinkedTrack, nullptr},
    {"keyframes", TrackGetKeyframes, TrackSetKeyframes},
}};

// The shared rows followed by a class's own.
template <size_t N>
constexpr std::array<VXBuiltinAccessor, 10 + N> TrackRowsWith(
    const std::array<VXBuiltinAccessor, N>& own) {
  // The shared rows take places 0 to 9 and the class's own follow from 10, all at compile time, so
  // the finished table can be handed out by address.
  std::array<VXBuiltinAccessor, 10 + N> rows{};
  for (size_t i = 0; i < 10; ++i) rows[i] = kTrackAccessors[i];
  for (size_t i = 0; i < N; ++i) rows[10 + i] = own[i];
  return rows;
}

// ---- parameter tracks -------------------------------------------------------------------

RValue& TrackGetInterpolation(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, Self<CSequenceParameterTrack>(self)->interpolation);
}
RValue& TrackSetInterpolation(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  const int32_t v = RValue_ToInt32(args[0]);
  // The unsigned comparison catches both ends at once: -1 turns into 4294967295 and fails like 2
  // does. A bad value is logged and the old setting stays; no script error is raised.
  if (uint32_t(v) > 1u) {
    DebugConsole->Output(
        "Trying to set interpolation property of track to out-of-bounds value %f\n", double(v));
    return result;
  }
  Self<CSequenceParameterTrack>(self)->interpolation = v;
  return result;
}

// Eleven rows, used by both the real and the colour track prototypes.
constexpr auto kParameterTrackAccessors = TrackRowsWith<1>({{
    {"interpolation", TrackGetInterpolation, TrackSetInterpolation},
}});

// ---- clip masks -------------------------------------------------------------------------

CSequenceClipMaskTrack* Clip(CInstance* self) {
  return Self<CSequenceClipMaskTrack>(self);
}

// The track a mask or subject write names: a track of that type that does not hold the
// clip mask itself (which would make the tree endless).
CSequenceBaseTrack* ClipPart(CSequenceClipMaskTrack* clip, const RValue* v, int32_t type) {
  // Tested in order: a track at all, then its type, then whether it holds the clip mask. The
  // result is null on any failure, and both setters turn that into an error, so a bad value never
  // clears the current mask or subject.
  auto* t = static_cast<CSequenceBaseTrack*>(ObjectOfKind(v, kSequenceKindTrack));
  if (!t || t->type != type || t->Reaches(clip)) return nullptr;
  return t;
}

RValue& ClipGetMask(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Object(result, Clip(self)->maskTrack);
}
RValue& ClipSetMask(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  CSequenceClipMaskTrack* clip = Clip(self);
  CSequenceBaseTrack* t = ClipPart(clip, args[0], kTrackTypeClipMaskMask);
  if (!t) VM_ThrowError("Attempting to set mask track to an invalid value");
  // The pointer is replaced only after ClipPart accepted the track, and the barrier follows the
  // store.
  clip->maskTrack = t;
  GC_WriteBarrier(clip, t);
  return result;
}

RValue& ClipGetSubject(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Object(result, Clip(self)->subjectTrack);
}
RValue& ClipSetSubject(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  CSequenceClipMaskTrack* clip = Clip(self);
  CSequenceBaseTrack* t = ClipPart(clip, args[0], kTrackTypeClipMaskSubject);
  if (!t) VM_ThrowError("Attempting to set subject track to an invalid value");
  clip->subjectTrack = t;
  GC_WriteBarrier(clip, t);
  return result;
}

constexpr auto kClipMaskTrackAccessors = TrackRowsWith<2>({{
    {"mask", ClipGetMask, ClipSetMask},
    {"subject", ClipGetSubject, ClipSetSubject},
}});

// Takes the row count from the array's type, so it cannot drift from the table passed beside it.
template <size_t N>
int Rows(const std::array<VXBuiltinAccessor, N>&) {
  return int(N);
}

}  // namespace

// Each builder names its own slot in g_SequencePrototypes, so the kinds of track keep separate
// prototypes.
void BuildSequenceTrackPrototype(CSequenceBaseTrack* track) {
  VXObject_SetupBuiltinPrototype(track, &g_SequencePrototypes.track, "SequenceTrack",
                                 "SequenceTrackPrototype", kTrackAccessors.data(),
                                 Rows(kTrackAccessors));
}

// Shares its rows with the colour track, but not its prototype slot or class name.
void BuildSequenceRealTrackPrototype(CSequenceBaseTrack* track) {
  VXObject_SetupBuiltinPrototype(track, &g_SequencePrototypes.realTrack, "SequenceRealTrack",
                                 "SequenceRealTrackPrototype", kParameterTrackAccessors.data(),
                                 Rows(kParameterTrackAccessors));
}

void BuildSequenceColourTrackPrototype(CSequenceBaseTrack* track) {
  VXObject_SetupBuiltinPrototype(track, &g_SequencePrototypes.colourTrack, "SequenceColourTrack",
                                 "SequenceColourPrototype", kParameterTrackAccessors.data(),
                                 Rows(kParameterTrackAccessors));
}

// Twelve rows: the shared ten, then mask and subject.
void BuildSequenceClipMaskTrackPrototype(CSequenceBaseTrack* track) {
  VXObject_SetupBuiltinPrototype(track, &g_SequencePrototypes.clipMaskTrack,
                                 "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype",
                                 kClipMaskTrackAccessors.data(), Rows(kClipMaskTrackAccessors));
}
