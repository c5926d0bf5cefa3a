// The walk every pass over the per-event object lists shares: the objects listed for
// (type, number), each object's own instances in the order they were added (the next
// link read before acting), skipping destroyed and deactivated instances and those
// created after the pass's serial.
#pragma once
#include <cstddef>
#include <cstdint>

#include "assets/event_lists.h"
#include "assets/object.h"
#include "core/slinked_list.h"
#include "run/instance_lists.h"
#include "run/walk_hint.h"
#include "vm/code_object.h"
#include "vm/instance.h"

// Takes the serial of a new pass: the value before the increment.
inline uint64_t Pass_TakeSerial() {
  return InstanceSerial++;
}

static_assert((kInstanceFlagDestroyed | kInstanceFlagDeactivated) == kInstancePassExcludedFlags,
              "the pass serial carries the flags the passes filter on");

// Not destroyed, not deactivated and made before the pass: the pass serial carries all
// three (vm/instance.h).
inline bool Pass_Admits(const CInstance* i, uint64_t serial) {
  return i->passSerial <= serial;
}

template <typename Act>
void Pass_ForEachListedInstance(int32_t type, int32_t number, uint64_t serial, Act&& act) {
  if (type < 0 || type >= kEventTypeCount || number < 0 || number >= kEventSubCount) return;
  const int32_t count = ObjectLists_Count(type, number);
  const int32_t* objects = ObjectLists_Objects(type, number);
  for (int32_t k = 0; k < count; ++k) {
    CObject* object = Object_FindByIndex(objects[k]);
    if (!object) continue;
    WalkHint& hint = WalkHint::For(&object->instances);
    size_t step = 0;
    for (auto* node = object->instances.first; node; ++step) {
      // The line of the pass serial and the object (which holds the node of the
      // object's own list when the instance carries it) of the instance kAhead steps on.
      if (const void* ahead = hint.Ahead(step)) __builtin_prefetch(ahead);
      hint.Visit(step, node->item ? &node->item->passSerial : nullptr);
      auto* next = node->next;
      CInstance* instance = node->item;
      if (instance && Pass_Admits(instance, serial)) act(instance);
      node = next;
    }
    hint.End(step);
  }
}

// A profiler section around a pass, when profiling is on.
class PassProfileScope {
 public:
  PassProfileScope(int kind, int index) : on_(g_ProfilerOn && g_ProfilerPush && g_ProfilerPop) {
    if (on_) g_ProfilerPush(kind, index);
  }
  ~PassProfileScope() {
    if (on_) g_ProfilerPop();
  }
  PassProfileScope(const PassProfileScope&) = delete;
  PassProfileScope& operator=(const PassProfileScope&) = delete;

 private:
  bool on_;
};
