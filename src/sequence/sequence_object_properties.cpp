// The script properties of sequences and sequence instances, and their prototypes.
#include "assets/room_table.h"
#include "core/console.h"
#include "core/value_array.h"
#include "core/value_convert.h"
#include "room/layers.h"
#include "run/main_loop.h"
#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_properties.h"
#include "sequence/sequence_track.h"
#include "vm/array_object.h"
#include "vm/gc_hooks.h"
#include "vm/runtime_error.h"

using namespace seqprop;

namespace {

// ---- sequences --------------------------------------------------------------------------

CSequence* Seq(CInstance* self) {
  return Self<CSequence>(self);
}

// The property's array index travels inside args; NoIndex takes it in the accessors whose value is
// a single item, while tracks and activeTracks use the index themselves.
RValue& SequenceGetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Text(result, Seq(self)->name);
}
// In the setters here args[0] is the new value. The sequence owns its name, so the field's address
// is passed and ReplaceText can swap the pointer itself.
RValue& SequenceSetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  ReplaceText(&Seq(self)->name, args[0]);
  return result;
}

RValue& SequenceGetLoopmode(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, Seq(self)->loopmode);
}
RValue& SequenceSetLoopmode(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  const int32_t mode = RValue_ToInt32(args[0]);
  // The unsigned cast lets one comparison catch both ends: 0, 1 and 2 pass, 3 fails, and -1 turns
  // into 4294967295 and fails too. A rejected value is reported on the console and the old mode
  // stays.
  if (uint32_t(mode) > 2u) {
    DebugConsole->Output("Trying to set loopmode property of sequence to out-of-bounds value %f\n",
                         double(mode));
    return result;
  }
  Seq(self)->loopmode = mode;
  return result;
}

RValue& SequenceGetSpeedType(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, Seq(self)->playbackSpeedType);
}
RValue& SequenceSetSpeedType(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  const int32_t type = RValue_ToInt32(args[0]);
  // Only 0 and 1 pass. With 0 the playback code divides playbackSpeed by the frame rate, so 30 at
  // 60 fps moves the head 0.5 per update; with 1 the speed is the step itself, 30 per update.
  if (uint32_t(type) > 1u) {
    DebugConsole->Output(
        "Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n",
        double(type));
    return result;
  }
  Seq(self)->playbackSpeedType = type;
  return result;
}

// A single-precision field; `floorAtZero` stores a value that is not above 0 as 0.
template <float CSequence::*Field, bool floorAtZero>
RValue& SequenceGetSingle(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  // The field is single precision and is widened on the way out, so a stored 0.1 reads back as
  // about 0.10000000149.
  return Number(result, double(Seq(self)->*Field));
}
template <float CSequence::*Field, bool floorAtZero>
RValue& SequenceSetSingle(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  float v = ToSingle(args[0]);
  // The test is negated so that a NaN, for which every comparison is false, also ends up as 0.
  // Without the floor the value is stored unchanged, negative ones included.
  if (floorAtZero && !(v > 0.0f)) v = 0.0f;
  Seq(self)->*Field = v;
  return result;
}

// "length" stores a negative value as 0 (0 itself and other numbers as given).
RValue& SequenceSetLength(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  float v = ToSingle(args[0]);
  if (v < 0.0f) v = 0.0f;
  // Only the length changes here. Heads of playing instances are not moved; InstanceSetHead reads
  // the length afresh each time it clamps.
  Seq(self)->length = v;
  return result;
}

// The two stores hold different key classes, so the flag picks the field and returns it as the
// shared interface. That lets one getter and one setter body serve both properties. The result is
// null when the sequence has no such store.
template <bool moments>
IKeyframeStore* SequenceStore(CSequence* s) {
  if constexpr (moments) {
    return s->momentKeyframes;
  } else {
    return s->messageEventKeyframes;
  }
}

template <bool moments>
RValue& SequenceGetEventKeys(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  IKeyframeStore* store = SequenceStore<moments>(Seq(self));
  // A missing store reads as the number -1, not as an empty array, so a caller has to tell the two
  // apart before indexing.
  if (!store) return Number(result, -1.0);
  return SequenceKeyframes_Read(store, result, ARRAY_INDEX_NONE);
}
template <bool moments>
RValue& SequenceSetEventKeys(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  const int64_t index = SetterIndex(args);
  // Keyframes are replaced as a whole. An element index is turned down before the store is looked
  // up, so the index passed to the write below carries no element.
  if (HasIndex(index))
    VM_ThrowError("Can't currently set an individual element of the keyframes property");
  IKeyframeStore* store = SequenceStore<moments>(Seq(self));
  // The setter does not create a store: where the getter answers -1, this raises a script error.
  if (!store) VM_ThrowError("Sequence data is corrupted");
  SequenceKeyframes_Write(store, args[0], index);
  return result;
}

RValue& SequenceGetTracks(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  // The index is passed on instead of being refused, so the list code decides between one track
  // and the whole list.
  return SequenceTrackList_Read(Seq(self)->firstTrack, result, GetterIndex(args));
}
RValue& SequenceSetTracks(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  CSequence* s = Seq(self);
  // Both ends of the list go in by address, because replacing tracks can change the head and the
  // tail, and the two must keep describing the same list.
  SequenceTrackList_Write(s, nullptr, &s->firstTrack, &s->lastTrack, args[0], SetterIndex(args));
  return result;
}

// Each row gives a script name, its getter and its setter. Of the rows using SequenceSetSingle
// only volume has the floor; playbackSpeed may be negative, which the event collectors turn into a
// reversed direction.
const VXBuiltinAccessor kSequenceAccessors[] = {
    {"name", SequenceGetName, SequenceSetName},
    {"loopmode", SequenceGetLoopmode, SequenceSetLoopmode},
    {"playbackSpeed", SequenceGetSingle<&CSequence::playbackSpeed, false>,
     SequenceSetSingle<&CSequence::playbackSpeed, false>},
    {"playbackSpeedType", SequenceGetSpeedType, SequenceSetSpeedType},
    {"length", SequenceGetSingle<&CSequence::length, false>, SequenceSetLength},
    {"xorigin", SequenceGetSingle<&CSequence::xorigin, false>,
     SequenceSetSingle<&CSequence::xorigin, false>},
    {"yorigin", SequenceGetSingle<&CSequence::yorigin, false>,
     SequenceSetSingle<&CSequence::yorigin, false>},
    {"volume", SequenceGetSingle<&CSequence::volume, true>,
     SequenceSetSingle<&CSequence::volume, true>},
    {"messageEventKeyframes", SequenceGetEventKeys<false>, SequenceSetEventKeys<false>},
    {"momentKeyframes", SequenceGetEventKeys<true>, SequenceSetEventKeys<true>},
    {"tracks", SequenceGetTracks, SequenceSetTracks},
};

// ---- sequence instances -----------------------------------------------------------------

CSequenceInstance* Inst(CInstance* self) {
  return Self<CSequenceInstance>(self);
}

RValue& InstanceGetSequence(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  const int32_t id = Inst(self)->sequenceId;
  // The instance keeps an id and not a pointer, so the object is looked up on each read. When no
  // sequence has that id, the bare number is returned.
  if (CSequence* s = g_SequenceManager.GetSequence(id)) return Object(result, s);
  return Number(result, id);
}
// Takes either a sequence object or a number used as an id. Each refusal prints its reason and
// leaves the instance on its old sequence.
RValue& InstanceSetSequence(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  CSequenceInstance* inst = Inst(self);
  RValue* v = args[0];
  CSequence* s = nullptr;
  if (v->Kind() != KIND_OBJECT) {
    s = g_SequenceManager.GetSequence(RValue_ToInt32(v));
    if (!s) {
      DebugConsole->Output("sequence property - specified sequence does not exist\n");
      return result;
    }
  } else if (!v->obj) {
    // The null test has to come before the objectKind test, which reads through the pointer. The
    // kind test in turn is what makes the static_cast below valid.
    DebugConsole->Output("sequence property - invalid sequence specified\n");
    return result;
  } else if (v->obj->objectKind != kSequenceKindSequence) {
    DebugConsole->Output("sequence property - specified object is not a sequence\n");
    return result;
  } else {
    s = static_cast<CSequence*>(v->obj);
  }
  // Only the id is replaced: head position, direction and the started flag keep their values, so
  // the new sequence carries on from the current head.
  inst->sequenceId = s->id;
  // The collector is told of the link by hand, since storing an id gives it no pointer to follow.
  GC_WriteBarrier(inst, s);
  DebugConsole->Output("setting sequence ID %d!!!\n",
                       v->Kind() == KIND_OBJECT ? int(s->id) : int(RValue_ToInt32(v)));
  return result;
}

RValue& InstanceGetHead(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, Inst(self)->headPosition);
}
RValue& InstanceSetHead(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  CSequenceInstance* inst = Inst(self);
  float v = ToSingle(args[0]);
  if (!(v > 0.0f)) v = 0.0f;
  // The upper bound applies only while the sequence can be found. With length 60, a request for 75
  // stores 60 and one for -5 has already become 0.
  if (CSequence* s = g_SequenceManager.GetSequence(inst->sequenceId))
    if (!(s->length > v)) v = s->length;
  inst->headPosition = v;
  // Both positions move together, so the stretch between the old and the new head does not count
  // as a range the head crossed.
  inst->lastHeadPosition = v;
  return result;
}

RValue& InstanceGetDirection(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, Inst(self)->headDirection);
}
RValue& InstanceSetDirection(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  const float v = ToSingle(args[0]);
  // Only the sign is used: 0.2 gives 1 and -7 gives -1. Zero and NaN match neither branch and
  // leave the direction as it was.
  if (v > 0.0f) {
    Inst(self)->headDirection = 1.0f;
  } else if (v < 0.0f) {
    Inst(self)->headDirection = -1.0f;
  }
  return result;
}

template <float CSequenceInstance::*Field, bool floorAtZero>
RValue& InstanceGetSingle(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, double(Inst(self)->*Field));
}
template <float CSequenceInstance::*Field, bool floorAtZero>
RValue& InstanceSetSingle(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(SetterIndex(args));
  float v = ToSingle(args[0]);
  // Used with the floor for volume and without it for speedScale, whose sign matters: the update
  // multiplies it by headDirection, so a negative scale plays the other way.
  if (floorAtZero && !(v > 0.0f)) v = 0.0f;
  Inst(self)->*Field = v;
  return result;
}

template <bool CSequenceInstance::*Field>
RValue& InstanceGetFlag(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Flag(result, Inst(self)->*Field);
}

// Returns one node for an index, or a new array of them all. Only the top level is covered: the
// walk follows nextNode and does not go down into firstChildNode.
RValue& InstanceGetActiveTracks(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  const int64_t index = GetterIndex(args);
  int32_t count = 0;
  for (TrackEvalNode* n = Inst(self)->firstEvalNode; n; n = n->nextNode) ++count;
  if (HasIndex(index)) {
    // The list stores no count, hence the counting pass above. The walk below follows index links
    // without testing for the end, so it depends on this range check.
    if (index < 0 || index >= count) IndexOutside(index, count);
    TrackEvalNode* n = Inst(self)->firstEvalNode;
    for (int64_t i = 0; i < index; ++i) n = n->nextNode;
    return Object(result, n);
  }
  // The old value is released before the result becomes an array. With no nodes the caller gets an
  // empty array.
  RValue_Free(&result);
  RValue_MakeArray(&result);
  if (count == 0) return result;
  Array_Resize(result.arr, count);
  int32_t i = 0;
  for (TrackEvalNode* n = Inst(self)->firstEvalNode; n; n = n->nextNode, ++i) {
    RValue* e = Array_Entry(result.arr, i);
    e->obj = n;
    e->flags = 0;
    e->kind = KIND_OBJECT;
    // The entry was filled field by field, so the collector must be told here that the array now
    // refers to the node.
    GC_WriteBarrier(result.arr, n);
  }
  return result;
}

// The type tag is tested before the downcast, because sequenceInstance exists only in sequence
// elements. A null element, as from a failed lookup, answers false.
bool PlaysInstance(CLayerElementBase* element, int32_t instanceId) {
  return element && element->type == kLayerElementSequence &&
         static_cast<CLayerSequenceElement*>(element)->sequenceInstance == instanceId;
}

// Finds the room element that plays this instance. The id found last time is kept in elementID and
// tried first; a full search follows only when it no longer fits.
RValue& InstanceGetElementID(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  CSequenceInstance* inst = Inst(self);
  if (!g_RunRoom) {
    inst->elementID = -1;
    return Number(result, -1.0);
  }
  if (inst->elementID != -1) {
    CLayer* layer = nullptr;
    // The remembered id counts only if the current room still has that element and it still plays
    // this instance; the element may have gone or been given another one.
    if (PlaysInstance(RoomLayers_GetElementByID(g_RunRoom, inst->elementID, &layer), inst->id))
      return Number(result, inst->elementID);
  }
  // Dropped before the search, so a search that finds nothing leaves -1 and not the outdated id.
  inst->elementID = -1;
  if (RoomLayerSet* set = RoomLayers_Existing(g_RunRoom)) {
    // Goes through every layer's elements in list order; the first match wins and is remembered
    // for the next read.
    for (CLayer* layer = set->first; layer; layer = layer->next) {
      for (CLayerElementBase* e = layer->elements.first; e; e = e->next) {
        if (PlaysInstance(e, inst->id)) {
          inst->elementID = e->id;
          return Number(result, e->id);
        }
      }
    }
  }
  return Number(result, -1.0);
}

// Neither instance argument is read: this and event_data return global map numbers, the same
// whichever instance is asked.
RValue& InstanceGetAsyncLoad(CInstance*, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, AsyncLoadMap);
}
RValue& InstanceGetEventData(CInstance*, CInstance*, RValue& result, int, RValue** args) {
  NoIndex(GetterIndex(args));
  return Number(result, EventDataMap);
}

// A null setter marks a property that scripts get no setter for. The finished flag, for one, is
// written by Sequence_UpdateInstances.
const VXBuiltinAccessor kInstanceAccessors[] = {
    {"sequence", InstanceGetSequence, InstanceSetSequence},
    {"headPosition", InstanceGetHead, InstanceSetHead},
    {"headDirection", InstanceGetDirection, InstanceSetDirection},
    {"speedScale", InstanceGetSingle<&CSequenceInstance::speedScale, false>,
     InstanceSetSingle<&CSequenceInstance::speedScale, false>},
    {"volume", InstanceGetSingle<&CSequenceInstance::volume, true>,
     InstanceSetSingle<&CSequenceInstance::volume, true>},
    {"paused", InstanceGetFlag<&CSequenceInstance::paused>, nullptr},
    {"finished", InstanceGetFlag<&CSequenceInstance::finished>, nullptr},
    {"activeTracks", InstanceGetActiveTracks, nullptr},
    {"elementID", InstanceGetElementID, nullptr},
    {"async_load", InstanceGetAsyncLoad, nullptr},
    {"event_data", InstanceGetEventData, nullptr},
};

// N is deduced from the array itself, so the count passed on follows the table when rows are
// added. Both tables now give 11.
template <size_t N>
constexpr int Rows(const VXBuiltinAccessor (&)[N]) {
  return int(N);
}

}  // namespace

void BuildSequencePrototype(CSequence* sequence) {
  VXObject_SetupBuiltinPrototype(sequence, &g_SequencePrototypes.sequence, "Sequence",
                                 "SequencePrototype", kSequenceAccessors, Rows(kSequenceAccessors));
  // The event members are added to this sequence and not to the shared prototype, so each sequence
  // has its own values. With the broadcast member below that makes eight, all starting at -1.
  for (const char* member : kSequenceEventMemberNames) sequence->AddNumber(member, -1.0, 0);
  sequence->AddNumber("event_broadcast_message", -1.0, 0);
}

void BuildSequenceInstancePrototype(CSequenceInstance* instance) {
  VXObject_SetupBuiltinPrototype(instance, &g_SequencePrototypes.instance, "SequenceInstance",
                                 "SequenceInstancePrototype", kInstanceAccessors,
                                 Rows(kInstanceAccessors));
}
