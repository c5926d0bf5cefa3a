// The mouse event performers under the mouse and the mouse enter and leave events.
#include "io/input_events.h"

#include "io/view_mapping.h"
#include "run/bbox.h"
#include "run/event_dispatch.h"
#include "run/event_numbers.h"
#include "run/pass_events.h"
#include "run/pass_standard.h"

namespace {

bool UnderMouse(CInstance* instance) {
  return BBox_CollisionPoint(instance, float(g_MouseRoomX), float(g_MouseRoomY), true);
}

bool ObjectListed(int32_t type, int32_t number, int32_t object) {
  const int32_t count = ObjectLists_Count(type, number);
  const int32_t* objects = ObjectLists_Objects(type, number);
  for (int32_t k = 0; k < count; ++k)
    if (objects[k] == object) return true;
  return false;
}

void UpdateOverState(CInstance* instance) {
  int16_t& state = IO_MouseOverState(instance);
  const int16_t now = UnderMouse(instance) ? kMouseOver : kMouseNotOver;
  state = int16_t(((state & 3) ^ now) << 2 | now);
}

}  // namespace

// The instance keeps this state in a spare half-word of its extras (2 at creation).
int16_t& IO_MouseOverState(CInstance* instance) {
  return instance->ExtrasForWrite().loopHalfWord;
}

void IO_PerformMouseEventAtMouse(int32_t number) {
  const uint64_t serial = Pass_TakeSerial();
  Pass_ForEachListedInstance(kEvMouse, number, serial, [&](CInstance* i) {
    if (UnderMouse(i)) Event_Perform(i, i, kEvMouse, number);
  });
}

void IO_UpdateMouseEnterLeave() {
  const int32_t enterCount = ObjectLists_Count(kEvMouse, kEvMouseEnter);
  const int32_t leaveCount = ObjectLists_Count(kEvMouse, kEvMouseLeave);
  if (enterCount == 0 && leaveCount == 0) return;
  // One walk updates each instance once, also one whose object has both events.
  const uint64_t serial = Pass_TakeSerial();
  Pass_ForEachListedInstance(kEvMouse, kEvMouseEnter, serial, UpdateOverState);
  Pass_ForEachListedInstance(kEvMouse, kEvMouseLeave, serial, [](CInstance* i) {
    if (!ObjectListed(kEvMouse, kEvMouseEnter, i->object_index)) UpdateOverState(i);
  });

  Pass_ForEachListedInstance(kEvMouse, kEvMouseEnter, Pass_TakeSerial(), [](CInstance* i) {
    if ((IO_MouseOverState(i) & 5) == 5) Event_Perform(i, i, kEvMouse, kEvMouseEnter);
  });
  Pass_ForEachListedInstance(kEvMouse, kEvMouseLeave, Pass_TakeSerial(), [](CInstance* i) {
    if ((IO_MouseOverState(i) & 10) == 10) Event_Perform(i, i, kEvMouse, kEvMouseLeave);
  });
}
