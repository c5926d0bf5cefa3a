// The slots the sequence module fills are all set once it has registered.
#include <gtest/gtest.h>

#include "assets/resource_builtins.h"
#include "assets/room.h"
#include "run/runner_slots.h"
#include "sequence/sequence_module.h"

namespace {

struct SequenceModuleSlot {
  const void* slot;
  const char* name;
};

TEST(SequenceModule, FillsEverySlotItOwns) {
  Sequence_RegisterModule();
  const SequenceModuleSlot slots[] = {
      {&g_ResourceSupportHooks.SequenceByName, "g_ResourceSupportHooks.SequenceByName"},
      {&g_ResourceSupportHooks.SequenceByIndex, "g_ResourceSupportHooks.SequenceByIndex"},
      {&g_ResourceSupportHooks.AnimCurveById, "g_ResourceSupportHooks.AnimCurveById"},
      {&g_RoomHooks.BuildSequences, "g_RoomHooks.BuildSequences"},
      {&g_RunnerFreeSteps.SequenceObjects, "g_RunnerFreeSteps.SequenceObjects"},
      {&g_RunnerFreeSteps.Sequences, "g_RunnerFreeSteps.Sequences"},
  };
  for (const SequenceModuleSlot& s : slots)
    EXPECT_NE(*static_cast<void* const*>(s.slot), nullptr) << s.name;
}

}  // namespace
