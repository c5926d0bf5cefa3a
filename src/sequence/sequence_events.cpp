// Binding of the sequences' event functions and moment scripts, the calls of their event
// members, and the dispatch of crossed message events and moments.
#include "sequence/sequence_events.h"

#include "assets/event_lists.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/func_routines.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "room/layers.h"
#include "run/event_dispatch.h"
#include "run/main_loop.h"
#include "run/pass_standard.h"
#include "sequence/sequence_eval_stack.h"
#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"
#include "vm/script_ref.h"

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kEventBroadcastMessage = 76;

// The member of an event-function entry's id, null outside 0..6.
const char* SequenceEvents_MemberOfId(int32_t id) {
  return id >= 0 && id < kSequenceEventKindCount ? kSequenceEventMemberNames[id] : nullptr;
}

// The member of (type, sub-event), null for a pair the sequences have no member for.
const char* SequenceEvents_MemberOfEvent(int32_t type, int32_t sub) {
  switch (type) {
    case 0:
      return "event_create";
    case 1:
      return "event_destroy";
    case 12:
      return "event_clean_up";
    case 3:
      if (sub == 0) return "event_step";
      if (sub == 1) return "event_step_begin";
      if (sub == 2) return "event_step_end";
      return nullptr;
    case kEventOther:
      if (sub == 75) return "event_async_system";
      if (sub == kEventBroadcastMessage) return "event_broadcast_message";
      return nullptr;
    default:
      return nullptr;
  }
}

// An unbound method value over a function index, as `method(undefined, index)` makes it;
// unset when none is made.
void SequenceEvents_MakeMethod(RValue* out, int32_t functionIndex) {
  RValue args[2];
  args[1] = RValue(double(functionIndex));
  F_Method(*out, nullptr, nullptr, 2, args);
}

bool SequenceEvents_IsMethod(const RValue* v) {
  return v && v->Kind() == KIND_OBJECT && v->obj && v->obj->objectKind == OBJECT_KIND_METHOD;
}

// Calls a method held by a member with `self` as self and other. The method is left as it
// is: a compiled function runs with `self` whatever self the method is bound to, so a
// method a script also holds keeps its binding.
void SequenceEvents_CallMethod(const RValue* member, VXObjectBase* self) {
  if (!SequenceEvents_IsMethod(member)) return;
  // Held while the call runs: the script may overwrite the member that holds it.
  RValue method(*member);
  auto* ref = static_cast<CScriptRef*>(method.obj);
  auto* callSelf = reinterpret_cast<CInstance*>(self);
  RValue result;
  if (ref->compiledFunction) {
    ref->compiledFunction(callSelf, callSelf, result, 0, nullptr);
    return;
  }
  VM_CallMethod(callSelf, callSelf, &result, 0, &method, nullptr);
}

void SequenceEvents_Call(CSequenceInstance* instance, const char* member) {
  if (!instance || !member) return;
  CSequence* s = g_SequenceManager.GetSequence(instance->sequenceId);
  if (!s) return;
  SequenceEvents_CallMethod(s->FindValueByName(member), instance);
}

void SequenceEvents_Dispatch(PendingMessageList& list, const char* eventType) {
  // The list may grow while the broadcasts run; walk it by index.
  for (int32_t p = 0; p < list.count; ++p) {
    Keyframe<CMessageEventKey>* keyframe = list.items[p].first;
    const int32_t id = list.items[p].second;
    auto* entry = Keyframe_GetFirstChannelKey(keyframe);
    CMessageEventKey* key = entry ? entry->value : nullptr;
    if (!key) continue;
    for (int32_t t = 0; t < key->eventCount; ++t) {
      const char* text = key->events ? key->events[t] : nullptr;
      const DsMapPair pairs[3] = {
          {"event_type", 0, eventType},
          {"element_id", double(id), nullptr},
          {"message", 0, text},
      };
      AsyncLoadMap = DsMap_CreateFromPairs(3, pairs);
      Sequence_PerformEventAll(g_RunRoom, kEventOther, kEventBroadcastMessage);
      Pass_ForEachListedInstance(
          kEventOther, kEventBroadcastMessage, Pass_TakeSerial(),
          [](CInstance* i) { Event_Perform(i, i, kEventOther, kEventBroadcastMessage); });
      if (AsyncLoadMap >= 0) {
        DsMutexHold hold;
        DsMap_DestroyIndex(AsyncLoadMap);
      }
      AsyncLoadMap = -1;
    }
  }
}

}  // namespace

bool Sequence_Prepare() {
  for (int32_t i = 0; i < g_SequenceManager.sequences.capacity; ++i) {
    CSequence* s = g_SequenceManager.sequences.items[i];
    if (!s) continue;
    int32_t position = 0;
    int32_t eventId = 0;
    while (auto* e = s->eventFunctions.GetNext(&position, &eventId)) {
      const char* member = SequenceEvents_MemberOfId(eventId);
      if (!member) continue;
      RValue method;
      SequenceEvents_MakeMethod(&method, e->value);
      if (SequenceEvents_IsMethod(&method)) s->AddValue(member, method, 0);
    }
    auto* moments = s->momentKeyframes;
    if (!moments) continue;
    for (int32_t k = 0; k < moments->keyframeCount; ++k) {
      auto* entry = Keyframe_GetFirstChannelKey(moments->KeyframeAt(k));
      CMomentEventKey* key = entry ? entry->value : nullptr;
      if (!key || !key->eventName) continue;
      int index = -1;
      if (Code_Function_Find(key->eventName, &index)) {
        key->AddValue("event", RValue(-1.0), 0);
        RValue method;
        SequenceEvents_MakeMethod(&method, index);
        if (SequenceEvents_IsMethod(&method)) {
          key->AddValue("event", method, 0);
          GC_WriteBarrier(key, method.obj);
        }
      }
      MemoryManager_Free(key->eventName);
      key->eventName = nullptr;
    }
  }
  return true;
}

void Sequence_PerformEvent(CSequenceInstance* instance, int32_t type, int32_t subEvent) {
  // The instance's own events: create, destroy, clean-up and the three steps.
  if (type == kEventOther) return;
  SequenceEvents_Call(instance, SequenceEvents_MemberOfEvent(type, subEvent));
}

void Sequence_PerformEventAll(CRoom* room, int32_t type, int32_t subEvent) {
  if (!room || (type != 3 && type != kEventOther)) return;
  const char* member = SequenceEvents_MemberOfEvent(type, subEvent);
  if (!member) return;
  // Event code may add or remove elements; walk a copy of the ids.
  const std::vector<int32_t> ids = room->sequenceElementIds;
  for (int32_t id : ids) {
    CLayerElementBase* base = RoomLayers_GetElementByID(room, id, nullptr);
    if (!base || base->type != kLayerElementSequence) continue;
    auto* e = static_cast<CLayerSequenceElement*>(base);
    CSequenceInstance* instance = g_SequenceManager.GetInstance(e->sequenceInstance);
    if (!instance || instance->paused || instance->finished) continue;
    SequenceEvents_Call(instance, member);
  }
}

void Sequence_DispatchMessageEvents() {
  SequenceEvents_Dispatch(PendingSequenceMessages, "sequence event");
}

void Sequence_DispatchSpriteMessages() {
  SequenceEvents_Dispatch(PendingSpriteMessages, "sprite event");
}

void Sequence_ClearSpriteMessages() {
  PendingSpriteMessages.count = 0;
}

void Sequence_DispatchMoments() {
  for (int32_t p = 0; p < PendingSequenceMoments.count; ++p) {
    Keyframe<CMomentEventKey>* keyframe = PendingSequenceMoments.items[p].first;
    CSequenceInstance* instance = PendingSequenceMoments.items[p].second;
    if (!keyframe || !instance) continue;
    auto* entry = Keyframe_GetFirstChannelKey(keyframe);
    CMomentEventKey* key = entry ? entry->value : nullptr;
    if (!key) continue;
    SequenceEvents_CallMethod(key->FindValueByName("event"), instance);
  }
}
