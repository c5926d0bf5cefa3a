// The slots the sequence module fills are all set once it has registered.
#include <gtest/gtest.h>

#include "assets/resource_builtins.h"
#include "assets/room.h"
#include "assets/tags.h"
#include "room/layer_builtins_util.h"
#include "room/layer_draw.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/async_events.h"
#include "run/frame_hooks.h"
#include "run/instance_variables.h"
#include "run/runner_slots.h"
#include "sequence/sequence_module.h"
#include "sprite/sprite.h"

namespace {

// Holds the address of a slot with its type erased, so hooks with different signatures fit in one
// table, and the text to print when that slot is empty.
struct SequenceModuleSlot {
  const void* slot;
  const char* name;
};

TEST(SequenceModule, FillsEverySlotItOwns) {
  // Has to run before the loop below, which reads the slots' contents; the table itself only
  // records where they are.
  Sequence_RegisterModule();
  // This list is kept by hand. A slot that the module fills but that has no row here goes
  // unchecked, so a new hook needs a row with its address and the same name as text.
  const SequenceModuleSlot slots[] = {
      {&g_ResourceSupportHooks.SequenceByName, "g_ResourceSupportHooks.SequenceByName"},
      {&g_ResourceSupportHooks.SequenceByIndex, "g_ResourceSupportHooks.SequenceByIndex"},
      {&g_ResourceSupportHooks.AnimCurveById, "g_ResourceSupportHooks.AnimCurveById"},
      {&g_ResourceFamilyHooks.Sequences, "g_ResourceFamilyHooks.Sequences"},
      {&g_RoomHooks.BuildSequences, "g_RoomHooks.BuildSequences"},
      {&g_RunnerFreeSteps.SequenceObjects, "g_RunnerFreeSteps.SequenceObjects"},
      {&g_RunnerFreeSteps.Sequences, "g_RunnerFreeSteps.Sequences"},
      {&g_SpriteSequenceHooks.Read, "g_SpriteSequenceHooks.Read"},
      {&g_SpriteSequenceHooks.Release, "g_SpriteSequenceHooks.Release"},
      {&g_SpriteSequenceHooks.GetSpeed, "g_SpriteSequenceHooks.GetSpeed"},
      {&g_SpriteSequenceHooks.SetSpeed, "g_SpriteSequenceHooks.SetSpeed"},
      {&g_AssetHooks.SequenceFind, "g_AssetHooks.SequenceFind"},
      {&g_AssetHooks.SequenceName, "g_AssetHooks.SequenceName"},
      {&g_AssetHooks.AnimCurveFind, "g_AssetHooks.AnimCurveFind"},
      {&g_AssetHooks.AnimCurveName, "g_AssetHooks.AnimCurveName"},
      {&g_LayerSpriteFrameHooks.keyCount, "g_LayerSpriteFrameHooks.keyCount"},
      {&g_LayerSpriteFrameHooks.key, "g_LayerSpriteFrameHooks.key"},
      {&g_InstanceSpriteHooks.timingKeyframeCount, "g_InstanceSpriteHooks.timingKeyframeCount"},
      {&g_InstanceSpriteHooks.timingKeyframe, "g_InstanceSpriteHooks.timingKeyframe"},
      {&g_LayerSpriteFrameHooks.step, "g_LayerSpriteFrameHooks.step"},
      {&g_FrameHooks.AdvanceSequenceSprite, "g_FrameHooks.AdvanceSequenceSprite"},
      {&g_FrameHooks.SequencesBeginStep, "g_FrameHooks.SequencesBeginStep"},
      {&g_FrameHooks.SequencesUpdate, "g_FrameHooks.SequencesUpdate"},
      {&g_FrameHooks.SequencesStep, "g_FrameHooks.SequencesStep"},
      {&g_FrameHooks.SequencesBroadcast, "g_FrameHooks.SequencesBroadcast"},
      {&g_FrameHooks.SequencesEndStep, "g_FrameHooks.SequencesEndStep"},
      {&g_AsyncEventHooks.SequencesPerformEvent, "g_AsyncEventHooks.SequencesPerformEvent"},
      {&g_RunnerSlots.Sequence_Prepare, "g_RunnerSlots.Sequence_Prepare"},
      {&g_LayerSequenceHooks.create, "g_LayerSequenceHooks.create"},
      {&g_LayerSequenceHooks.free, "g_LayerSequenceHooks.free"},
      {&g_RoomSequenceElementHooks.Bodies, "g_RoomSequenceElementHooks.Bodies"},
      {&g_LayerDrawHooks.DrawSequence, "g_LayerDrawHooks.DrawSequence"},
  };
  // Each address is read as a pointer to a pointer, whatever the slot's declared type, which
  // relies on function pointers having the size and form of a void pointer. The check is for null
  // alone: it shows that something was put in the slot, not that it is the right function. Because
  // EXPECT is used, one run reports every empty slot by name and does not stop at the first.
  for (const SequenceModuleSlot& s : slots)
    EXPECT_NE(*static_cast<void* const*>(s.slot), nullptr) << s.name;
}

}  // namespace
