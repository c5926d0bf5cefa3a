// The layer family's sequence element built-ins: sequence elements made and destroyed,
// their placement fields set and read, and their sequence instances' play state driven.
#include <cstdint>

#include "assets/resource_builtins.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/builtin_signature.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "room/layer_builtins.h"
#include "room/layer_builtins_util.h"
#include "room/layers.h"
#include "sequence/sequence_events.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_module.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_properties.h"
#include "sequence/sequence_states.h"
#include "vm/runtime_error.h"

namespace {

// Gives scripts their access to the sequence elements on room layers and to the sequence instances
// that play for them. A typical handler checks the argument count, stores a fallback result,
// resolves the first argument and only then changes state or overwrites the result, so an early
// return still leaves a defined value. Placement is kept on the element, with one handler template
// per direction driven by a field table. Play state is kept on the instance, which is found
// through the id the element holds. The name table at the end binds the handlers to their script
// names.
constexpr auto SeqLayerCount = LayerBuiltin_CheckCount;
constexpr auto SeqLayerNumber = LayerBuiltin_SetNumber;

// The changed-fields bits the sequence update reads: the script's value wins over the
// sequence's own until it has been applied.
constexpr uint32_t kChangedPosition = 0x4000;
// Position and scale have one bit for both axes, so setting only x also makes the element's
// current y win over the sequence's.
constexpr uint32_t kChangedScale = 0x8000;
constexpr uint32_t kChangedAngle = 0x80000;

// The downcast relies on asking for the sequence kind only. Callers treat null as no such element.
CLayerSequenceElement* SeqLayerElement(RValue* args) {
  return static_cast<CLayerSequenceElement*>(
      LayerBuiltin_ElementOfKind(args, 0, kLayerElementSequence));
}

// The instance of the sequence element named by the first argument, or null.
CSequenceInstance* SeqLayerInstance(RValue* args) {
  // Two lookups that can fail separately: the element may be missing, or it may exist while its
  // instance does not, as in a room that is not running.
  CLayerSequenceElement* e = SeqLayerElement(args);
  return e ? g_SequenceManager.GetInstance(e->sequenceInstance) : nullptr;
}

// Takes the layer, x, y and the sequence, in that order, and returns what adding the element to
// the room yields. The code after the two checks uses both pointers, so it counts on the error
// calls not returning.
KV_BUILTIN(F_LayerSequenceCreate) {
  (void)self, (void)other;
  SeqLayerCount(argc, 4, "layer_sequence_create");
  SeqLayerNumber(result, -1);
  CRoom* room = RoomLayers_GetTargetRoom();
  CLayer* layer = Layer_FromArgument(room, args, 0);
  if (!layer)
    VM_ThrowErrorText("layer_sequence_create() - could not find specified layer in current room");
  auto* sequence = static_cast<CSequence*>(Sequence_FromValue(&args[3]));
  if (!sequence) VM_ThrowErrorText("layer_sequence_create() - couldn't find specified sequence\n");
  // Allocated only after the layer and the sequence are known, so a failed call leaves no stray
  // element behind.
  CLayerSequenceElement* e = RoomLayers_NewSequenceElement();
  e->x = VXGetFloat(args, 1);
  e->y = VXGetFloat(args, 2);
  e->sequence = sequence->id;
  // Only the running room plays sequences: elsewhere the instance waits for room entry.
  SeqLayerNumber(result, RoomLayers_AddElement(room, layer, e, room == g_RunRoom));
}

// The result stays -1 on success as well, so it tells the script nothing about whether an element
// was removed.
KV_BUILTIN(F_LayerSequenceDestroy) {
  (void)self, (void)other;
  SeqLayerCount(argc, 1, "layer_sequence_destroy");
  SeqLayerNumber(result, -1);
  CRoom* room = RoomLayers_GetTargetRoom();
  const int32_t id = VXGetInt32(args, 0);
  CLayerElementBase* e = RoomLayers_GetElementByID(room, id, nullptr);
  if (e && e->type == kLayerElementSequence) {
    // The event has to run before the removal below, while the instance can still be found by its
    // id. An element without an instance skips the event but is still removed.
    if (CSequenceInstance* si =
            g_SequenceManager.GetInstance(static_cast<CLayerSequenceElement*>(e)->sequenceInstance))
      Sequence_PerformEvent(si, 1, 0);
  }
  // Removing the element runs the clean-up member and frees the instance; the element
  // goes whatever its kind, and a dynamic layer left empty goes with it.
  RoomLayers_RemoveElementByID(room, id, true, false);
}

// Looks only in the given layer: a sequence element that sits on another layer gives 0, as does an
// element of another kind or an unknown layer.
KV_BUILTIN(F_LayerSequenceExists) {
  (void)self, (void)other;
  SeqLayerCount(argc, 2, "layer_sequence_exists");
  SeqLayerNumber(result, 0);
  CLayer* layer = Layer_FromArgument(RoomLayers_GetTargetRoom(), args, 0);
  if (!layer) return;
  CLayerElementBase* e = CLayer::FindElementByID(layer, VXGetInt32(args, 1));
  if (e && e->type == kLayerElementSequence) SeqLayerNumber(result, 1);
}

// ---- The element's placement ----

enum SeqLayerField { kSeqX, kSeqY, kSeqXScale, kSeqYScale, kSeqAngle };

// One row per placement field. The member pointer lets a single setter and a single getter
// template serve all the rows, and the names are used for the argument count check and the console
// message.
struct SeqLayerFieldInfo {
  const char* setter;
  const char* getter;
  float CLayerSequenceElement::*member;
  uint32_t changedBit;
};

// Indexed by SeqLayerField, so the rows must stay in the order of that enum. A swapped row would
// make a built-in write another field under the wrong name.
constexpr SeqLayerFieldInfo kSeqLayerFields[] = {
    {"layer_sequence_x", "layer_sequence_get_x", &CLayerSequenceElement::x, kChangedPosition},
    {"layer_sequence_y", "layer_sequence_get_y", &CLayerSequenceElement::y, kChangedPosition},
    {"layer_sequence_xscale", "layer_sequence_get_xscale", &CLayerSequenceElement::xscale,
     kChangedScale},
    {"layer_sequence_yscale", "layer_sequence_get_yscale", &CLayerSequenceElement::yscale,
     kChangedScale},
    {"layer_sequence_angle", "layer_sequence_get_angle", &CLayerSequenceElement::angle,
     kChangedAngle},
};

// A bad element is reported on the console and the script goes on, unlike in
// layer_sequence_create, which throws. The result is -1 in either case.
template <SeqLayerField F>
KV_BUILTIN(F_LayerSequenceSetField) {
  (void)self, (void)other;
  const SeqLayerFieldInfo& f = kSeqLayerFields[F];
  SeqLayerCount(argc, 2, f.setter);
  SeqLayerNumber(result, -1);
  CLayerSequenceElement* e = RoomLayers_GetTargetRoom() ? SeqLayerElement(args) : nullptr;
  if (!e) {
    DebugConsole->Output("%s() - invalid sequence element specified", f.setter);
    return;
  }
  e->*f.member = VXGetFloat(args, 1);
  // Or-ing keeps bits set earlier: x followed by angle gives 0x4000 | 0x80000 = 0x84000, so both
  // script values are still pending.
  e->changedMask |= f.changedBit;
}

// Returns -1 when there is no such element, which a script cannot tell from a field that really
// holds -1.
template <SeqLayerField F>
KV_BUILTIN(F_LayerSequenceGetField) {
  (void)self, (void)other;
  const SeqLayerFieldInfo& f = kSeqLayerFields[F];
  SeqLayerCount(argc, 1, f.getter);
  SeqLayerNumber(result, -1);
  if (CLayerSequenceElement* e = SeqLayerElement(args)) SeqLayerNumber(result, e->*f.member);
}

// ---- The instance's play state ----

KV_BUILTIN(F_LayerSequenceHeadPos) {
  (void)self, (void)other;
  SeqLayerCount(argc, 2, "layer_sequence_headpos");
  SeqLayerNumber(result, -1);
  CSequenceInstance* si = SeqLayerInstance(args);
  if (!si) return;
  float position = VXGetFloat(args, 1);
  if (!(position >= 0.0f)) position = 0.0f;  // a value that is not a number too
  // The upper bound applies only while the sequence can be found. With a length of 60, 75 becomes
  // 60 and -5 has already become 0; the length itself is a permitted position.
  if (const CSequence* s = g_SequenceManager.GetSequence(si->sequenceId))
    if (position > s->length) position = s->length;
  si->headPosition = position;
  // Both positions move together, so the jump leaves no stretch between the last and the current
  // position.
  si->lastHeadPosition = position;
}

KV_BUILTIN(F_LayerSequenceHeadDir) {
  (void)self, (void)other;
  SeqLayerCount(argc, 2, "layer_sequence_headdir");
  SeqLayerNumber(result, -1);
  CSequenceInstance* si = SeqLayerInstance(args);
  if (!si) return;
  const float direction = VXGetFloat(args, 1);
  // Only the sign counts: 0.25 gives 1 and -3 gives -1. Zero, or a value that is not a number,
  // fails both tests and leaves the direction as it was.
  if (direction > 0.0f) si->headDirection = 1.0f;
  if (direction < 0.0f) si->headDirection = -1.0f;
}

// The result is -1 whether or not an instance was found.
KV_BUILTIN(F_LayerSequencePause) {
  (void)self, (void)other;
  SeqLayerCount(argc, 1, "layer_sequence_pause");
  SeqLayerNumber(result, -1);
  SequenceInstance_Pause(SeqLayerInstance(args));
}

// Resumes a paused instance where it stands and rewinds only a finished one. The finished flag
// must be read before it is cleared at the end, or the rewind would never happen.
KV_BUILTIN(F_LayerSequencePlay) {
  (void)self, (void)other;
  SeqLayerCount(argc, 1, "layer_sequence_play");
  SeqLayerNumber(result, -1);
  CSequenceInstance* si = SeqLayerInstance(args);
  if (!si) return;
  SequenceInstance_Resume(si);
  if (si->finished) {
    // A finished instance starts again from the end it plays away from.
    if (si->headDirection < 0.0f) {
      if (const CSequence* s = g_SequenceManager.GetSequence(si->sequenceId)) {
        // Playing backwards with a length of 60 restarts at 59, and playing forwards restarts at
        // 0. If the sequence cannot be found, the head stays where it is.
        si->headPosition = s->length - 1.0f;
        si->lastHeadPosition = si->headPosition;
      }
    } else {
      si->headPosition = 0.0f;
      si->lastHeadPosition = 0.0f;
    }
  }
  si->finished = false;
}

KV_BUILTIN(F_LayerSequenceSpeedScale) {
  (void)self, (void)other;
  SeqLayerCount(argc, 2, "layer_sequence_speedscale");
  SeqLayerNumber(result, -1);
  // The factor is stored as given, with no clamping, so zero and negative values reach the
  // instance too.
  if (CSequenceInstance* si = SeqLayerInstance(args)) si->speedScale = VXGetFloat(args, 1);
}

// Each value is both the row in kSeqLayerQueries and the case in the query handler, so a new query
// needs an entry in all three places, in the same order.
enum SeqLayerQuery {
  kQueryHeadPos,
  kQueryHeadDir,
  kQuerySpeedScale,
  kQueryLength,
  kQueryPaused,
  kQueryFinished,
  kQuerySequence,
  kQueryInstance,
};

struct SeqLayerQueryInfo {
  const char* name;
  // The result when there is no instance. It is also the result of the length and sequence queries
  // when the instance's sequence cannot be found.
  double otherwise;
};

// Direction falls back to 1, a valid forward direction, while the others give -1. For the paused
// and finished queries that keeps no instance apart from a plain 0.
constexpr SeqLayerQueryInfo kSeqLayerQueries[] = {
    {"layer_sequence_get_headpos", -1},    {"layer_sequence_get_headdir", 1},
    {"layer_sequence_get_speedscale", -1}, {"layer_sequence_get_length", -1},
    {"layer_sequence_is_paused", -1},      {"layer_sequence_is_finished", -1},
    {"layer_sequence_get_sequence", -1},   {"layer_sequence_get_instance", -1},
};

template <SeqLayerQuery Q>
KV_BUILTIN(F_LayerSequenceQuery) {
  (void)self, (void)other;
  const SeqLayerQueryInfo& q = kSeqLayerQueries[Q];
  SeqLayerCount(argc, 1, q.name);
  // Set before any lookup, so the cases below only overwrite it when they have something to
  // return.
  SeqLayerNumber(result, q.otherwise);
  CSequenceInstance* si = SeqLayerInstance(args);
  if (!si) return;
  CSequence* s = g_SequenceManager.GetSequence(si->sequenceId);
  switch (Q) {
    case kQueryHeadPos:
      SeqLayerNumber(result, si->headPosition);
      break;
    case kQueryHeadDir:
      SeqLayerNumber(result, si->headDirection);
      break;
    case kQuerySpeedScale:
      SeqLayerNumber(result, si->speedScale);
      break;
    case kQueryLength:
      if (s) SeqLayerNumber(result, s->length);
      break;
    case kQueryPaused:
      SeqLayerNumber(result, si->paused ? 1 : 0);
      break;
    case kQueryFinished:
      SeqLayerNumber(result, si->finished ? 1 : 0);
      break;
    case kQuerySequence:
      if (s) seqprop::Object(result, s);
      break;
    case kQueryInstance:
      seqprop::Object(result, si);
      break;
  }
}

// Tells whether an element in the target room has a live instance of the given sequence, which may
// be passed as a sequence object or as its id.
KV_BUILTIN(F_SequenceInstanceExists) {
  (void)self, (void)other;
  SeqLayerCount(argc, 1, "sequence_instance_exists");
  // Whatever the result held is released before its fields are overwritten by hand. It then reads
  // false, so the returns below need not set it.
  RValue_Free(&result);
  result.val = 0;
  result.flags = 0;
  result.kind = KIND_BOOL;
  CRoom* room = RoomLayers_GetTargetRoom();
  if (!room) return;
  int32_t index;
  if (args[0].Kind() == KIND_OBJECT) {
    const auto* s = static_cast<const CSequence*>(Sequence_FromValue(&args[0]));
    if (!s) return;
    index = s->id;
  } else {
    index = VXGetInt32(args, 0);
  }
  // Ids that no longer lead to a sequence element are skipped, and an element whose instance does
  // not exist yet does not count. The first match ends the search.
  for (int32_t id : room->sequenceElementIds) {
    CLayerElementBase* e = RoomLayers_GetElementByID(room, id, nullptr);
    if (!e || e->type != kLayerElementSequence) continue;
    const CSequenceInstance* si =
        g_SequenceManager.GetInstance(static_cast<CLayerSequenceElement*>(e)->sequenceInstance);
    if (si && si->sequenceId == index) {
      result.val = 1;
      return;
    }
  }
}

// A script name is written here and again in the handler or its info row, where it serves the
// messages. Renaming a built-in means changing both.
const LayerBuiltin kSequenceLayerBuiltins[] = {
    {"layer_sequence_create", F_LayerSequenceCreate},
    {"layer_sequence_destroy", F_LayerSequenceDestroy},
    {"layer_sequence_exists", F_LayerSequenceExists},
    {"layer_sequence_x", F_LayerSequenceSetField<kSeqX>},
    {"layer_sequence_y", F_LayerSequenceSetField<kSeqY>},
    {"layer_sequence_angle", F_LayerSequenceSetField<kSeqAngle>},
    {"layer_sequence_xscale", F_LayerSequenceSetField<kSeqXScale>},
    {"layer_sequence_yscale", F_LayerSequenceSetField<kSeqYScale>},
    {"layer_sequence_headpos", F_LayerSequenceHeadPos},
    {"layer_sequence_headdir", F_LayerSequenceHeadDir},
    {"layer_sequence_pause", F_LayerSequencePause},
    {"layer_sequence_play", F_LayerSequencePlay},
    {"layer_sequence_speedscale", F_LayerSequenceSpeedScale},
    {"layer_sequence_get_x", F_LayerSequenceGetField<kSeqX>},
    {"layer_sequence_get_y", F_LayerSequenceGetField<kSeqY>},
    {"layer_sequence_get_angle", F_LayerSequenceGetField<kSeqAngle>},
    {"layer_sequence_get_xscale", F_LayerSequenceGetField<kSeqXScale>},
    {"layer_sequence_get_yscale", F_LayerSequenceGetField<kSeqYScale>},
    {"layer_sequence_get_headpos", F_LayerSequenceQuery<kQueryHeadPos>},
    {"layer_sequence_get_headdir", F_LayerSequenceQuery<kQueryHeadDir>},
    {"layer_sequence_get_sequence", F_LayerSequenceQuery<kQuerySequence>},
    {"layer_sequence_get_instance", F_LayerSequenceQuery<kQueryInstance>},
    {"layer_sequence_is_paused", F_LayerSequenceQuery<kQueryPaused>},
    {"layer_sequence_is_finished", F_LayerSequenceQuery<kQueryFinished>},
    {"layer_sequence_get_speedscale", F_LayerSequenceQuery<kQuerySpeedScale>},
    {"layer_sequence_get_length", F_LayerSequenceQuery<kQueryLength>},
    {"sequence_instance_exists", F_SequenceInstanceExists},
};

}  // namespace

// The one function here with external linkage; the handlers can be reached from outside only
// through this table.
LayerBuiltinTable Sequence_LayerBuiltins() {
  return LayerBuiltin_Table(kSequenceLayerBuiltins);
}
