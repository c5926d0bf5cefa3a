// Performing an event on an instance, and the current event.
#include "run/event_dispatch.h"

#include "assets/event.h"
#include "assets/object.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/script.h"
#include "assets/timeline.h"
#include "core/rvalue.h"
#include "run/event_numbers.h"
#include "run/global_variables.h"
#include "run/instance_lists.h"
#include "vm/code_object.h"
#include "vm/instance.h"
#include "vm/runtime_error.h"

int32_t CurrentEventType = 0;
int32_t CurrentEventNumber = 0;
int32_t CurrentEventObject = -1;
int32_t EventDepth = 0;
int32_t RoomChangeRequest = -1;
uint64_t& InstancePassSerial = InstanceSerial;

namespace {

// Restores the current-event globals when the event ends, also when it unwinds.
class CurrentEventScope {
 public:
  CurrentEventScope(int32_t type, int32_t number, int32_t object)
      : type_(CurrentEventType), number_(CurrentEventNumber), object_(CurrentEventObject) {
    CurrentEventType = type;
    CurrentEventNumber = number;
    CurrentEventObject = object;
  }
  ~CurrentEventScope() {
    CurrentEventType = type_;
    CurrentEventNumber = number_;
    CurrentEventObject = object_;
  }
  CurrentEventScope(const CurrentEventScope&) = delete;
  CurrentEventScope& operator=(const CurrentEventScope&) = delete;

 private:
  int32_t type_, number_, object_;
};

// One level of nesting, given back however the event ends.
class EventDepthScope {
 public:
  EventDepthScope() { ++EventDepth; }
  ~EventDepthScope() { --EventDepth; }
  EventDepthScope(const EventDepthScope&) = delete;
  EventDepthScope& operator=(const EventDepthScope&) = delete;
};

constexpr int32_t kMaxEventDepth = 32;

bool SurvivesRoomChange(int32_t type) {
  return type == kEvCreate || type == kEvPreCreate || type == kEvDestroy || type == kEvAlarm ||
         type == kEvOther;
}

}  // namespace

bool Event_Execute(CEvent* event, CInstance* self, CInstance* other) {
  // An event's code never runs relative; the caller's flag comes back even when the
  // code throws.
  struct RelativeScope {
    bool saved = g_ArgumentRelative;
    RelativeScope() { g_ArgumentRelative = false; }
    ~RelativeScope() { g_ArgumentRelative = saved; }
  } relative;
  RValue result;
  return Code_ExecuteWithErrorReport(self, other, event->code, &result, 1);
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                  int32_t number) {
  CObject* object = Object_FindByIndex(objectIndex);
  if (!object) return;
  CEvent* event = object->GetEvent(type, number);
  if (!event) return;
  EventDepthScope depth;
  if (EventDepth > kMaxEventDepth) {
    VM_ThrowError(
        "PerformEvent recursion depth failure - check for infinite loops, check objects for "
        "parenting");
  }
  CurrentEventScope current(type, number, event->owner);
  Event_Execute(event, self, other);
}

void Event_PerformChecked(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                          int32_t number) {
  if (!g_RunRoom) return;
  if (type == kEvCleanUp) {
    // An error raised since the current code run began stops clean-up.
    if (g_ErrorRaisedWhileSuppressed) return;
  } else if (RoomChangeRequest != -1) {
    const bool persistent =
        (self && (self->instanceFlags & kInstanceFlagPersistent)) || g_RunRoom->persistent;
    if (!persistent || !SurvivesRoomChange(type)) return;
  }
  PerformEvent(self, other, objectIndex, type, number);
}

void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t number) {
  if (!self) return;
  try {
    Event_PerformChecked(self, other, self->object_index, type, number);
  } catch (VXKVLException& e) {
    VM_ReportUnhandledException(e.value);
  }
}

void Event_PerformForAll(int32_t type, int32_t number) {
  if (RoomChangeRequest != -1 || !g_RunRoom) return;
  for (CInstance* i = g_RunRoom->active.first; i;) {
    CInstance* next = i->roomNext;
    if (!(i->instanceFlags & (kInstanceFlagDestroyed | kInstanceFlagDeactivated)))
      Event_Perform(i, i, type, number);
    i = next;
  }
}

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
  if (RoomChangeRequest != -1) return;
  CTimeLine* t = TimeLine_Data(timeline);
  if (!t || moment < 0 || moment >= t->GetMomentCount()) return;
  const uintptr_t entry = t->GetMomentEvent(moment);
  if (!entry) return;
  CurrentEventScope current(kEvTimelineMoment, t->GetMomentStep(moment), timeline);
  if (entry & 1) {
    RValue result;
    Script_Perform(int32_t(entry >> 1), self, other, 0, &result, nullptr);
  } else {
    Event_Execute(reinterpret_cast<CEvent*>(entry), self, other);
  }
}
