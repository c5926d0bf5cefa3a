// The one road by which an event is performed on an instance: the handler of the
// instance's object (own or inherited), the pending-room-change rule, the current-event
// globals and the nesting limit; and the sibling road of timeline moments.
#pragma once
#include <cstdint>

class CEvent;
class CInstance;

// Read by event_type, event_number and event_object; they always describe the
// innermost event being run.
extern int32_t CurrentEventType;
extern int32_t CurrentEventNumber;
extern int32_t CurrentEventObject;
// Events being performed inside one another.
extern int32_t EventDepth;
// Left by a frame for the frame tick: -1 nothing, a room index, or -100, -200, -300,
// -400 for end, restart, load and change of game file.
extern int32_t RoomChangeRequest;
// Taken by every pass over instances; an instance keeps the value current at its
// creation, and a pass that took S handles only instances created at or before S.
extern uint64_t& InstancePassSerial;

// Performs the event of self's object on self under the script-exception guard: an
// uncaught script exception ends the process through the unhandled-exception report.
void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t number);
// Every live instance of the current room's active list, each its own other; nothing
// while a room change is pending.
void Event_PerformForAll(int32_t type, int32_t number);
// The pending-room-change rule, then PerformEvent.
void Event_PerformChecked(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                          int32_t number);
// Runs the handler of (type, number) of the object on self; at most 32 events nest.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                  int32_t number);
// Runs one moment of the timeline (its event or its script) while no room change is
// pending; the current-event globals say type 100000, the moment's step, the timeline.
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);
// Runs the handler's code with error reporting; true on success.
bool Event_Execute(CEvent* event, CInstance* self, CInstance* other);
