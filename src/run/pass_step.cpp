// The standard pass, the step and alarm passes and the advance of timelines.
#include <cmath>

#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/timeline.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/pass_events.h"
#include "run/pass_standard.h"

// Runs events over the instances listed for them, counts down alarms and moves timelines forward.
// Each pass takes a serial first, and Pass_Admits uses it to leave out instances that are
// destroyed, deactivated or newer than the pass. Step events go straight through the standard
// pass. Alarms share one serial across all their numbers, and timelines walk the room's active
// list instead of the per-event lists.
void Run_StandardPass(int32_t type, int32_t number) {
  const uint64_t serial = Pass_TakeSerial();
  Pass_ForEachListedInstance(type, number, serial,
                             [&](CInstance* i) { Event_Perform(i, i, type, number); });
}

void Run_PerformStepEvents(int32_t number) {
  PassProfileScope profile(6, 4);
  Run_StandardPass(kEvStep, number);
}

void Run_PerformAlarmEvents() {
  PassProfileScope profile(6, 8);
  const uint64_t serial = Pass_TakeSerial();
  for (int32_t n = 0; n < kAlarmCount; ++n) {
    Pass_ForEachListedInstance(kEvAlarm, n, serial, [&](CInstance* i) {
      // An instance without extras has every alarm off.
      InstanceExtras* extras = i->extras;
      // Negative means off. An alarm set to 3 runs its event on the third pass and stays at 0; the
      // next pass takes it to -1 without an event. Only instances whose object lists this alarm's
      // event are counted down.
      if (!extras || extras->alarm[n] < 0) return;
      // Counts down before the event, so a handler can set the same alarm again.
      if (--extras->alarm[n] == 0) Event_Perform(i, i, kEvAlarm, n);
    });
  }
}

namespace {

void AdvanceTimeline(CInstance* inst, CInstancePathTimeline* state) {
  const int32_t index = state->timelineIndex;
  CTimeLine* t = TimeLine_Data(index);
  if (!t || t->GetMomentCount() == 0) return;
  const float p = state->timelinePosition;
  // Speed, position and the loop flag are read before any moment runs, so a moment that changes
  // the speed affects the next advance.
  const float v = state->timelineSpeed;
  const bool loops = (inst->instanceFlags & kInstanceFlagTimelineLoops) != 0;
  if (v >= 0) {
    // At zero speed the search starts from the previous position, so moments skipped when a script
    // moved the position still run.
    const int32_t from = t->FindMoment(v == 0 ? state->timelinePrevious : p);
    const int32_t to = t->FindMoment(double(p) + double(v));
    for (int32_t m = from; m < to; ++m) TimeLine_PerformMoment(inst, inst, index, m);
  } else {
    const int32_t from = t->FindLastMomentAtOrBefore(p);
    const int32_t to = t->FindMoment(double(p) + double(v));
    for (int32_t m = from; m > to; --m) TimeLine_PerformMoment(inst, inst, index, m);
  }
  // The moments may have moved the position themselves, or even freed the timeline.
  if (state->timelinePosition == p) state->timelinePosition = p + v;
  state->timelinePrevious = p;
  // Looked up again by index, since `t` may no longer be valid after the moments.
  CTimeLine* now = TimeLine_Data(index);
  if (!loops || !now || now->GetMomentCount() == 0) return;
  const float last = float(now->GetMomentStep(now->GetMomentCount() - 1));
  if (v >= 0) {
    // Any overshoot is dropped: with the last moment at 60, position 62 becomes 0, not 2, while
    // exactly 60 is left alone.
    if (state->timelinePosition > last) state->timelinePosition = 0;
  } else if (state->timelinePosition < 0) {
    state->timelinePosition = last;
  }
}

}  // namespace

void Run_AdvanceTimelines() {
  const uint64_t serial = Pass_TakeSerial();
  if (!g_RunRoom) return;
  for (CInstance* i = g_RunRoom->active.first; i;) {
    // Read before the advance, because a moment may take this instance out of the list.
    CInstance* next = i->roomNext;
    if (Pass_Admits(i, serial) && (i->instanceFlags & kInstanceFlagTimelineRunning) &&
        i->pathState && i->pathState->timelineIndex >= 0)
      AdvanceTimeline(i, i->pathState);
    i = next;
  }
}
