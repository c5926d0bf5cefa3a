// The sequence and animation-curve built-ins: sequences found, made, read and changed,
// tracks, keyframes and keyframe data made as script objects, a track's keyframe read into
// a ds_map, curves and their channels found and evaluated; registered for newer runtimes.
#include <cstdint>
#include <cstring>

#include "assets/resource_builtins.h"
#include "core/builtin_signature.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/runtime_flags.h"
#include "core/rvalue.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "data/ds_map.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_eval_stack.h"
#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_module.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_properties.h"
#include "sequence/sequence_states.h"
#include "sequence/sequence_track.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

namespace {

using seqprop::Object;
using seqprop::Text;

// The built-ins go on to use args and looked-up pointers straight after a failed check, so they
// rely on VM_ThrowErrorText not returning. Call this before args is touched, as a wrong count
// means args[0] or args[1] may not be there.
void Count(int argc, int wanted, const char* message) {
  if (argc != wanted) VM_ThrowErrorText(message);
}

// Accepts a sequence object or an id and gives null when neither resolves. What null means is left
// to the caller: sequence_get throws on it, the sequence_get_fps family answers -1 and
// sequence_get_tracks answers an empty array.
CSequence* SeqArg(RValue* args) {
  return static_cast<CSequence*>(Sequence_FromValue(&args[0]));
}

CAnimCurve* CurveArg(RValue* args) {
  return static_cast<CAnimCurve*>(AnimCurve_FromValue(&args[0]));
}

bool IsObject(const RValue& v) {
  return v.Kind() == KIND_OBJECT;
}

// A track object, or a track id looked up in the manager's track-id map.
CSequenceBaseTrack* TrackArg(RValue* args) {
  const RValue& v = args[0];
  // An object of another kind ends as null here and is not tried as an id. The kind test must come
  // before the static_cast, which checks nothing itself.
  if (IsObject(v))
    return v.obj && v.obj->objectKind == kSequenceKindTrack
               ? static_cast<CSequenceBaseTrack*>(v.obj)
               : nullptr;
  // The map stores track pointers, so Find gives a pointer to the slot, or null when the id is
  // unknown.
  CSequenceBaseTrack** found = g_SequenceManager.Tracks().Find(RValue_ToInt32(&v));
  return found ? *found : nullptr;
}

// The text must not be null. The copy comes from MemoryManager_Alloc, so it has to be released
// with MemoryManager_Free, as F_SequenceName does with the name it replaces.
char* CopyText(const char* text) {
  // The extra byte is for the terminator: "abc" takes 4 bytes, and memcpy brings the zero along
  // with the letters.
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemoryManager_Alloc(uint32_t(n), __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

// The result ends up as an array in all cases, an empty one when count is 0 or less. values is not
// looked at then and may be null, which F_SequenceGetObjects relies on for an unknown sequence.
void NumberArray(RValue& result, const int32_t* values, int32_t count) {
  // The old value in result is released before the array replaces it.
  RValue_Free(&result);
  RValue_MakeArray(&result);
  if (count <= 0) return;
  Array_Resize(result.arr, count);
  for (int32_t i = 0; i < count; ++i) *Array_Entry(result.arr, i) = RValue(double(values[i]));
}

// The ids of a track list in list order.
void TrackIdArray(RValue& result, CSequenceBaseTrack* first) {
  int32_t count = 0;
  // A first walk counts the tracks so that the array is sized once. Only nextTrack is followed, so
  // tracks nested below these are left out, and a null list gives an empty array.
  for (CSequenceBaseTrack* t = first; t; t = t->nextTrack) ++count;
  RValue_Free(&result);
  RValue_MakeArray(&result);
  if (count == 0) return;
  Array_Resize(result.arr, count);
  int32_t i = 0;
  for (CSequenceBaseTrack* t = first; t; t = t->nextTrack, ++i)
    *Array_Entry(result.arr, i) = RValue(double(t->trackId));
}

// ---- sequences ----

KV_BUILTIN(F_SequenceCreate) {
  CSequence* s = g_SequenceManager.NewSequence();
  if (!s) VM_ThrowErrorText("sequence_create() - could not create new sequence");
  Object(result, s);
}

KV_BUILTIN(F_SequenceDestroy) {
  Count(argc, 1, "sequence_destroy() - requires a sequence ID or object");
  CSequence* s = SeqArg(args);
  if (!s) VM_ThrowErrorText("sequence_destroy() - specified sequence not valid");
  // Sequence_Load sets this flag. Loaded sequences have their place in the chunk as id, and data
  // that names them by that id would lose its target if a script could free one.
  if (s->fromGameData)
    VM_ThrowErrorText("sequence_destroy() - can't delete a sequence created in the IDE");
  g_SequenceManager.FreeSequence(s);
}

KV_BUILTIN(F_SequenceExists) {
  Count(argc, 1, "sequence_exists() - requires a sequence ID or struct");
  bool exists;
  // For an object, the manager is asked whether it still holds that very object, so a struct kept
  // by a script after sequence_destroy answers 0. Null or an object of another kind also answers 0
  // and does not throw.
  if (IsObject(args[0]))
    exists = args[0].obj && args[0].obj->objectKind == kSequenceKindSequence &&
             g_SequenceManager.ContainsSequence(args[0].obj);
  else
    exists = g_SequenceManager.Exists(RValue_ToInt32(&args[0]));
  result = exists ? 1.0 : 0.0;
}

KV_BUILTIN(F_SequenceGet) {
  Count(argc, 1, "sequence_get() - requires a sequence ID");
  CSequence* s = SeqArg(args);
  if (!s) VM_ThrowErrorText("sequence_get() - specified sequence not valid");
  Object(result, s);
}

KV_BUILTIN(F_SequenceGetFps) {
  Count(argc, 1, "sequence_get_fps() - wrong number of arguments");
  CSequence* s = SeqArg(args);
  // An unknown sequence answers -1 instead of throwing. F_SequenceFps stores no value below 0, so
  // -1 can't be mistaken for a speed set through it.
  result = s ? double(s->playbackSpeed) : -1.0;
}

KV_BUILTIN(F_SequenceGetLength) {
  Count(argc, 1, "sequence_get_length() - wrong number of arguments");
  CSequence* s = SeqArg(args);
  result = s ? double(s->length) : -1.0;
}

KV_BUILTIN(F_SequenceGetLoopmode) {
  Count(argc, 1, "sequence_get_loopmode() - wrong number of arguments");
  CSequence* s = SeqArg(args);
  result = s ? double(s->loopmode) : -1.0;
}

KV_BUILTIN(F_SequenceGetName) {
  Count(argc, 1, "sequence_get_name() - wrong number of arguments");
  CSequence* s = SeqArg(args);
  // A failed lookup gives the number -1 where a name would be a string, so a script can tell the
  // two apart by type.
  if (!s) {
    result = -1.0;
    return;
  }
  Text(result, s->name);
}

KV_BUILTIN(F_SequenceFps) {
  Count(argc, 2, "sequence_fps() - wrong number of arguments");
  if (CSequence* s = SeqArg(args)) {
    const double fps = RValue_ToReal(&args[1]);
    // Negative speeds become 0. The comparison is also false for NaN, so NaN is stored as 0 too.
    s->playbackSpeed = float(fps > 0.0 ? fps : 0.0);
    // The setters call MarkChanged after the new value is in place. A new setter should keep to
    // the same order.
    s->MarkChanged();
  }
  // The answer is -1 whether or not the sequence was found, so a script can't learn from it if the
  // change was made.
  result = -1.0;
}

KV_BUILTIN(F_SequenceLength) {
  Count(argc, 2, "sequence_length() - wrong number of arguments");
  if (CSequence* s = SeqArg(args)) {
    // The length goes through a 32-bit integer before it is stored as float, so a script can set
    // whole lengths only. A length of -5 is stored as 0.
    const int32_t length = RValue_ToInt32(&args[1]);
    s->length = float(length > 0 ? length : 0);
    s->MarkChanged();
  }
  result = -1.0;
}

KV_BUILTIN(F_SequenceLoopmode) {
  Count(argc, 2, "sequence_loopmode() - wrong number of arguments");
  if (CSequence* s = SeqArg(args)) {
    s->loopmode = RValue_ToInt32(&args[1]);
    s->MarkChanged();
  }
  result = -1.0;
}

KV_BUILTIN(F_SequenceName) {
  Count(argc, 2, "sequence_name() - wrong number of arguments");
  if (CSequence* s = SeqArg(args)) {
    // The copy is made before the old name is freed, so the order holds even if the argument's
    // text were the old name's own buffer.
    char* copy = CopyText(RValue_GetStringOrEmpty(&args[1]));
    MemoryManager_Free(s->name);
    s->name = copy;
    s->MarkChanged();
  }
  result = -1.0;
}

KV_BUILTIN(F_SequenceGetTracks) {
  Count(argc, 1, "sequence_get_tracks() - wrong number of arguments");
  CSequence* s = SeqArg(args);
  // An unknown sequence gives the same empty array as a sequence without tracks.
  TrackIdArray(result, s ? s->firstTrack : nullptr);
}

KV_BUILTIN(F_SequenceGetObjects) {
  Count(argc, 1, "sequence_get_objects() - wrong number of arguments");
  CSequence* s = SeqArg(args);
  int32_t* objects = nullptr;
  int32_t count = 0;
  // GetObjects hands over a buffer that this function must free. Both locals start out empty, so
  // without a sequence the code below still has defined values to work on.
  if (s) g_SequenceManager.GetObjects(s, &objects, &count);
  NumberArray(result, objects, count);
  // The numbers have been copied into the array by now, so the buffer can go.
  MemoryManager_Free(objects);
}

KV_BUILTIN(F_SequenceInstanceOverrideObject) {
  Count(argc, 3, "sequence_instance_override_object() - wrong number of arguments");
  // Only an instance object is accepted, with no lookup by id as SeqArg and TrackArg offer.
  if (!IsObject(args[0]) || !args[0].obj || args[0].obj->objectKind != kSequenceKindInstance)
    VM_ThrowErrorText(
        "sequence_instance_override_object() - specified sequence instance is not valid");
  auto* instance = static_cast<CSequenceInstance*>(args[0].obj);
  CSequence* s = g_SequenceManager.GetSequence(instance->sequenceId);
  // The instance names its sequence by id, and that sequence may have been destroyed since. The
  // call then ends quietly and leaves result untouched.
  if (!s) return;
  // The scope object must stay alive across the call below, so it needs its name: an unnamed
  // temporary would be destroyed at the end of its own statement.
  SequenceEvalScope scope(s);
  SequenceInstance_CreateInstanceStates(instance, s->firstTrack, RValue_ToInt32(&args[1]),
                                        RValue_ToInt32(&args[2]), -1);
}

// ---- tracks, keyframes and keyframe data ----

KV_BUILTIN(F_SequenceTrackNew) {
  Count(argc, 1, "sequencetrack_new() - requires a type parameter");
  const int32_t type = RValue_ToInt32(&args[0]);
  // Types 1 to 11, 13 and 14 pass. This is not the range of ByKeyType: tracks of type 8 to 11 have
  // no key class there, while key types 15 and 16 have no track here.
  if (type < 1 || type > 14 || type == 12) VM_ThrowErrorText("Unsupported track type");
  Object(result, SequenceTrack_Create(type));
}

// A keyframe type's key class: types 1 to 7 and 13 to 16.
template <typename Make>
VXObjectBase* ByKeyType(int32_t type) {
  // One switch serves both makers, so a new key class added here becomes available as keyframe and
  // as keyframe data together. Make supplies a static Of<K>() that builds the object for the
  // chosen class.
  switch (type) {
    case 1:
      return Make::template Of<CGraphicTrackKey>();
    case 2:
      return Make::template Of<CAudioTrackKey>();
    case 3:
      return Make::template Of<CRealTrackKey>();
    case 4:
      return Make::template Of<CColorTrackKey>();
    case 5:
      return Make::template Of<CBoolTrackKey>();
    case 6:
      return Make::template Of<CStringTrackKey>();
    case 7:
      return Make::template Of<CSequenceTrackKey>();
    case 13:
      return Make::template Of<CSpriteFramesTrackKey>();
    case 14:
      return Make::template Of<CInstanceTrackKey>();
    case 15:
      return Make::template Of<CMessageEventKey>();
    case 16:
      return Make::template Of<CMomentEventKey>();
    default:
      // No return follows, so this branch depends on the throw leaving the function.
      VM_ThrowErrorText("Unsupported keyframe type");
  }
}

// Passed to ByKeyType to build an empty keyframe for keys of class K, which is what
// sequence_keyframe_new returns.
struct SequenceBuiltinsMakeKeyframe {
  template <typename K>
  static VXObjectBase* Of() {
    return new Keyframe<K>();
  }
};

// Passed to ByKeyType to build a bare key, the data that sits in one channel of a keyframe.
struct SequenceBuiltinsMakeKey {
  template <typename K>
  static VXObjectBase* Of() {
    return new K();
  }
};

KV_BUILTIN(F_SequenceKeyframeNew) {
  Count(argc, 1, "sequencekeyframe_new() - requires a type parameter");
  Object(result, ByKeyType<SequenceBuiltinsMakeKeyframe>(RValue_ToInt32(&args[0])));
}

KV_BUILTIN(F_SequenceKeyframedataNew) {
  Count(argc, 1, "sequencekeyframedata_new() - requires a type parameter");
  Object(result, ByKeyType<SequenceBuiltinsMakeKey>(RValue_ToInt32(&args[0])));
}

KV_BUILTIN(F_SequenceTrackGetName) {
  Count(argc, 1, "sequence_track_get_name() - wrong number of arguments");
  CSequenceBaseTrack* t = TrackArg(args);
  if (!t) {
    result = -1.0;
    return;
  }
  Text(result, t->name);
}

KV_BUILTIN(F_SequenceTrackGetType) {
  Count(argc, 1, "sequence_track_get_type() - wrong number of arguments");
  CSequenceBaseTrack* t = TrackArg(args);
  result = t ? double(t->type) : -1.0;
}

KV_BUILTIN(F_SequenceTrackGetNumkeyframes) {
  Count(argc, 1, "sequence_track_get_numkeyframes() - wrong number of arguments");
  CSequenceBaseTrack* t = TrackArg(args);
  // An unknown track answers 0 and not -1, the same as a track without keyframes.
  result = t ? double(t->GetKeyframeCount()) : 0.0;
}

KV_BUILTIN(F_SequenceTrackGetTracks) {
  Count(argc, 1, "sequence_track_get_tracks() - wrong number of arguments");
  CSequenceBaseTrack* t = TrackArg(args);
  if (!t) {
    // An unknown track gives the number 0, while a track without sub-tracks gives an empty array.
    // A script has to test the type before it indexes the result.
    result = 0.0;
    return;
  }
  TrackIdArray(result, t->firstSubTrack);
}

// One element per owned curve, its id.
KV_BUILTIN(F_SequenceTrackGetAnimcurves) {
  Count(argc, 1, "sequence_track_get_animcurves() - wrong number of arguments");
  CSequenceBaseTrack* t = TrackArg(args);
  if (!t) {
    result = -1.0;
    return;
  }
  RValue_Free(&result);
  RValue_MakeArray(&result);
  // The array is already in place, so a track without curves returns it empty.
  if (t->ownedCurveCount <= 0) return;
  Array_Resize(result.arr, t->ownedCurveCount);
  for (int32_t i = 0; i < t->ownedCurveCount; ++i) {
    // An empty slot is reported as -1 and not skipped, so positions in the array match positions
    // in ownedCurves.
    const CAnimCurve* c = t->ownedCurves[i];
    *Array_Entry(result.arr, i) = RValue(double(c ? c->id : -1));
  }
}

// The curve a real key refers to: the track's own curve when embedded, the table's else.
int32_t SequenceBuiltins_CurveIndex(CSequenceBaseTrack* track, const CRealTrackKey* key) {
  if (key->hasEmbeddedCurve) {
    // The curve held by the key itself wins. Failing that, curveId is looked up among the curves
    // the track owns.
    if (key->embeddedCurve) return key->embeddedCurve->id;
    const CAnimCurve* c = track->FindOwnedCurve(key->curveId);
    return c ? c->id : -1;
  }
  if (key->curveId < 0) return -1;
  // The id is passed on only if the table has such a curve: a key that names curve 12 after curve
  // 12 was destroyed reports -1.
  return g_AnimCurveManager.GetCurve(key->curveId) ? key->curveId : -1;
}

KV_BUILTIN(F_SequenceTrackGetKeyframe) {
  Count(argc, 2, "sequence_track_get_keyframe() - wrong number of arguments");
  // Set first so that each early return below answers -1. A successful call replaces it with the
  // map's id.
  result = -1.0;
  const int32_t index = RValue_ToInt32(&args[1]);
  CSequenceBaseTrack* track = TrackArg(args);
  if (index < 0 || !track) return;
  // Types 1 to 7 and 14 have a case in the switch below. Any other type, such as 13, leaves here
  // with -1.
  if (track->type < 1 || (track->type > 7 && track->type != 14)) return;
  // A linked track shows the keyframes of the track it links to, so the index counts in that
  // track's store.
  IKeyframeStore* store = track->GetKeyframeStoreFollowingLinks();
  if (!store || index >= store->keyframeCount) return;
  CKeyframeBase* keyframe = store->keyframes[index];
  if (!keyframe) return;

  // Seven slots are just enough: four common entries plus the three that an audio key adds. put
  // does not check the bound, so a further field for audio needs a larger array.
  DsMapPair pairs[7] = {
      {"key", double(keyframe->frame), nullptr},
      {"length", double(keyframe->length), nullptr},
      {"stretch", keyframe->stretch ? 1.0 : 0.0, nullptr},
      {"disabled", keyframe->disabled ? 1.0 : 0.0, nullptr},
  };
  int32_t n = 4;
  auto put = [&pairs, &n](const char* name, double number, const char* text = nullptr) {
    pairs[n++] = {name, number, text};
  };
  CTrackKeyBase* first = nullptr;
  const int32_t channels = keyframe->ChannelCount();
  // The 64 slots are a fixed local buffer, so a keyframe with more channels is not read at all.
  // With no channels or too many, first stays null and the switch fills in defaults.
  if (channels > 0 && channels <= 64) {
    CTrackKeyBase* keys[64];
    keyframe->ChannelKeys(keys);
    // Only the first key that ChannelKeys delivers is reported, even if the keyframe has several
    // channels.
    first = keys[0];
  }
  switch (track->type) {
    case 1: {
      // dynamic_cast gives null for a null key and for a key of another class, which a link to a
      // track of a different type can produce. The cases below handle both with the same defaults.
      auto* k = dynamic_cast<CGraphicTrackKey*>(first);
      put("sprite_index", k ? k->spriteIndex : -1);
      break;
    }
    case 2: {
      auto* k = dynamic_cast<CAudioTrackKey*>(first);
      put("sound_index", k ? k->soundIndex : -1);
      put("emitter_index", k ? k->emitterIndex : -1);
      put("mode", k ? k->playbackMode : 0);
      break;
    }
    case 3: {
      auto* k = dynamic_cast<CRealTrackKey*>(first);
      put("value", k ? k->value : 0.0);
      put("curve_index", k ? SequenceBuiltins_CurveIndex(track, k) : -1);
      break;
    }
    case 4: {
      auto* k = dynamic_cast<CColorTrackKey*>(first);
      put("value", k ? double(k->colour) : 0.0);
      break;
    }
    case 5: {
      auto* k = dynamic_cast<CBoolTrackKey*>(first);
      put("value", k && k->value ? 1.0 : 0.0);
      break;
    }
    case 6: {
      auto* k = dynamic_cast<CStringTrackKey*>(first);
      // This is the one entry that carries its value in the text field. A missing string is
      // reported as "".
      put("value", 0, k && k->value ? k->value : "");
      break;
    }
    case 7: {
      auto* k = dynamic_cast<CSequenceTrackKey*>(first);
      put("sequence_index", k ? k->sequenceId : -1);
      break;
    }
    // The type test above leaves only 14 to arrive here.
    default: {
      auto* k = dynamic_cast<CInstanceTrackKey*>(first);
      put("object_index", k ? k->objectIndex : -1);
      break;
    }
  }
  result = double(DsMap_CreateFromPairs(n, pairs));
}

// ---- animation curves ----

KV_BUILTIN(F_AnimcurveCreate) {
  CAnimCurve* c = g_AnimCurveManager.NewCurve();
  if (!c) VM_ThrowErrorText("animcurve_create() - could not create new curve");
  Object(result, c);
}

KV_BUILTIN(F_AnimcurveDestroy) {
  Count(argc, 1, "animcurve_destroy() - requires a curve ID or object");
  CAnimCurve* c = CurveArg(args);
  if (!c) VM_ThrowErrorText("animcurve_destroy() - specified curve not valid");
  // AnimCurve_Load sets this flag. Sequence keys name loaded curves by id, so these must stay in
  // the table.
  if (c->fromGameData)
    VM_ThrowErrorText("animcurve_destroy() - can't delete a curve created in the IDE");
  g_AnimCurveManager.FreeCurve(c);
}

KV_BUILTIN(F_AnimcurveExists) {
  Count(argc, 1, "animcurve_exists() - requires an animcurve ID or struct");
  bool exists;
  // As in F_SequenceExists, an object counts only while the manager still holds it, and a wrong
  // object answers 0 without an error.
  if (IsObject(args[0]))
    exists = args[0].obj && args[0].obj->objectKind == kSequenceKindAnimCurve &&
             g_AnimCurveManager.ContainsCurve(args[0].obj);
  else
    exists = g_AnimCurveManager.Exists(RValue_ToInt32(&args[0]));
  result = exists ? 1.0 : 0.0;
}

KV_BUILTIN(F_AnimcurveGet) {
  Count(argc, 1, "animcurve_get() - requires a curve ID");
  CAnimCurve* c = CurveArg(args);
  if (!c) VM_ThrowErrorText("animcurve_get() - specified curve not valid");
  Object(result, c);
}

int32_t SequenceBuiltins_ChannelByName(const CAnimCurve* c, const char* name) {
  // The match is exact, case included, and the first one wins when two channels share a name.
  // Empty slots and unnamed channels are passed over.
  for (int32_t i = 0; i < c->channelCount; ++i) {
    const CAnimCurveChannel* ch = c->channels[i];
    if (ch && ch->name && std::strcmp(ch->name, name) == 0) return i;
  }
  return -1;
}

KV_BUILTIN(F_AnimcurveGetChannel) {
  Count(argc, 2, "animcurve_get_channel() - wrong number of arguments");
  CAnimCurve* c = CurveArg(args);
  if (!c) {
    // A bad object is an error, whereas an id that matches no curve just answers -1.
    if (IsObject(args[0]))
      VM_ThrowErrorText(
          "animcurve_get_channel() - invalid object specified as curve object (either null or "
          "wrong type)");
    result = -1.0;
    return;
  }
  if (args[1].Kind() == KIND_STRING) {
    const int32_t i = SequenceBuiltins_ChannelByName(c, RValue_GetStringOrEmpty(&args[1]));
    // A name that matches nothing passes null to Object and raises no error, unlike an index out
    // of range below.
    Object(result, i >= 0 ? c->channels[i] : nullptr);
    return;
  }
  const int32_t index = RValue_ToInt32(&args[1]);
  // This must come before the slot is read. With 3 channels, 0 to 2 pass, and -1 or 3 throws.
  if (index < 0 || index >= c->channelCount)
    VM_ThrowErrorText("animcurve_get_channel() - specified channel index out of range");
  if (!c->channels[index])
    VM_ThrowErrorText("animcurve_get_channel() - specified channel is invalid");
  Object(result, c->channels[index]);
}

KV_BUILTIN(F_AnimcurveGetChannelIndex) {
  Count(argc, 2, "animcurve_get_channel_index() - wrong number of arguments");
  CAnimCurve* c = CurveArg(args);
  if (!c) VM_ThrowErrorText("animcurve_get_channel_index() - specified curve not valid");
  if (args[1].Kind() != KIND_STRING)
    VM_ThrowErrorText("animcurve_get_channel_index() - channel name must be a string");
  // An unknown name gives -1, but an unknown curve or a name that is not a string has thrown
  // above.
  result = double(SequenceBuiltins_ChannelByName(c, RValue_GetStringOrEmpty(&args[1])));
}

KV_BUILTIN(F_AnimcurveChannelEvaluate) {
  Count(argc, 2, "animcurvechannel_evaluate() - wrong number of arguments");
  // A channel is reached by object only, so a script gets it from animcurve_get_channel or
  // animcurve_channel_new first.
  if (!IsObject(args[0]) || !args[0].obj || args[0].obj->objectKind != kSequenceKindCurveChannel)
    VM_ThrowErrorText(
        "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
  auto* channel = static_cast<CAnimCurveChannel*>(args[0].obj);
  // The position is narrowed to float for the evaluation and the answer widened back, so it has
  // float precision.
  result = double(channel->Evaluate(float(RValue_ToReal(&args[1]))));
}

KV_BUILTIN(F_AnimcurveChannelNew) {
  // The lines below overwrite the fields of result directly, so whatever it held has to be
  // released first.
  RValue_Free(&result);
  auto* channel = new CAnimCurveChannel();
  result.obj = channel;
  result.flags = 0;
  result.kind = KIND_OBJECT;
}

KV_BUILTIN(F_AnimcurvePointNew) {
  // Same order as in F_AnimcurveChannelNew: release the old value, then write the object and its
  // kind.
  RValue_Free(&result);
  auto* point = new CCurvePoint();
  result.obj = point;
  result.flags = 0;
  result.kind = KIND_OBJECT;
}

// The family's order: sequence_length first and the instance override last, the
// sequence built-ins, then the curve built-ins between them.
const BuiltinEntry kSequenceBuiltins[] = {
    {"sequence_length", F_SequenceLength},
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_destroy", F_SequenceDestroy},
    {"sequence_exists", F_SequenceExists},
    {"sequence_get", F_SequenceGet},
    {"sequence_get_fps", F_SequenceGetFps},
    {"sequence_get_length", F_SequenceGetLength},
    {"sequence_get_loopmode", F_SequenceGetLoopmode},
    {"sequence_get_name", F_SequenceGetName},
    {"sequence_fps", F_SequenceFps},
    {"sequence_loopmode", F_SequenceLoopmode},
    {"sequence_name", F_SequenceName},
    {"sequence_get_tracks", F_SequenceGetTracks},
    {"sequence_get_objects", F_SequenceGetObjects},
    {"sequence_track_new", F_SequenceTrackNew},
    {"sequence_keyframe_new", F_SequenceKeyframeNew},
    {"sequence_keyframedata_new", F_SequenceKeyframedataNew},
    {"sequence_track_get_name", F_SequenceTrackGetName},
    {"sequence_track_get_type", F_SequenceTrackGetType},
    {"sequence_track_get_numkeyframes", F_SequenceTrackGetNumkeyframes},
    {"sequence_track_get_tracks", F_SequenceTrackGetTracks},
    {"sequence_track_get_animcurves", F_SequenceTrackGetAnimcurves},
    {"sequence_track_get_keyframe", F_SequenceTrackGetKeyframe},
    {"animcurve_create", F_AnimcurveCreate, 0},
    {"animcurve_destroy", F_AnimcurveDestroy},
    {"animcurve_exists", F_AnimcurveExists},
    {"animcurve_get", F_AnimcurveGet},
    {"animcurve_get_channel", F_AnimcurveGetChannel},
    {"animcurve_get_channel_index", F_AnimcurveGetChannelIndex},
    {"animcurve_channel_evaluate", F_AnimcurveChannelEvaluate},
    {"animcurve_channel_new", F_AnimcurveChannelNew, 0},
    {"animcurve_point_new", F_AnimcurvePointNew, 0},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject},
};

}  // namespace

void Sequence_RegisterBuiltins() {
  // g_NewerRuntime must have its final value before this is called, because the test is made once
  // here and not in the built-ins themselves.
  if (!g_NewerRuntime) return;
  Function_AddAll(kSequenceBuiltins);
}
