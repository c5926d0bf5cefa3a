// The profiler's registration fills every slot it owns.
#include <gtest/gtest.h>

#include "debug/profiler.h"
#include "gfx/gfx_hooks.h"
#include "run/frame_hooks.h"
#include "run/runner_slots.h"
#include "sprite/sprite.h"
#include "vm/code_object.h"

namespace {

// Holds the address of a hook pointer, not the hook's value, so the value is read only when the
// loop dereferences slot; the name tells which hook a failure is about.
struct ProfilerModuleSlot {
  const void* const* slot;
  const char* name;
};

// F is deduced as the function type, so one helper serves hooks of different signatures. The
// parameter is a reference because the address of a by-value copy would dangle once the call
// returns.
template <typename F>
const void* const* ProfilerSlotAddress(F* const& slot) {
  // The loop reads the slot as a data pointer, which needs function pointers of the same size.
  static_assert(sizeof(F*) == sizeof(void*));
  return reinterpret_cast<const void* const*>(&slot);
}

TEST(ProfilerModule, FillsEverySlotItOwns) {
  // Registration must come before the loop, which reads what the slots hold by then.
  Profiler_RegisterModule();
  const ProfilerModuleSlot slots[] = {
      {ProfilerSlotAddress(g_ProfilerPush), "g_ProfilerPush"},
      {ProfilerSlotAddress(g_ProfilerPop), "g_ProfilerPop"},
      {ProfilerSlotAddress(g_SpriteDrawHooks.ProfilerBegin), "g_SpriteDrawHooks.ProfilerBegin"},
      {ProfilerSlotAddress(g_SpriteDrawHooks.ProfilerEnd), "g_SpriteDrawHooks.ProfilerEnd"},
      {ProfilerSlotAddress(g_GfxHooks.ProfilerBegin), "g_GfxHooks.ProfilerBegin"},
      {ProfilerSlotAddress(g_GfxHooks.ProfilerEnd), "g_GfxHooks.ProfilerEnd"},
      {ProfilerSlotAddress(g_FrameHooks.ProfilerRunning), "g_FrameHooks.ProfilerRunning"},
      {ProfilerSlotAddress(g_FrameHooks.ProfilerFrameStart), "g_FrameHooks.ProfilerFrameStart"},
      {ProfilerSlotAddress(g_FrameHooks.ProfilerFrameEnd), "g_FrameHooks.ProfilerFrameEnd"},
      {ProfilerSlotAddress(g_FrameHooks.ProfilerBeginStep), "g_FrameHooks.ProfilerBeginStep"},
      {ProfilerSlotAddress(g_FrameHooks.ProfilerEndStep), "g_FrameHooks.ProfilerEndStep"},
      {ProfilerSlotAddress(g_FrameHooks.ProfilerOverhead), "g_FrameHooks.ProfilerOverhead"},
      {ProfilerSlotAddress(g_FrameHooks.ProfilerStartCapture), "g_FrameHooks.ProfilerStartCapture"},
      {ProfilerSlotAddress(g_RunnerSlots.Profiler_Finish), "g_RunnerSlots.Profiler_Finish"},
      {ProfilerSlotAddress(g_RunnerFreeSteps.Profiler), "g_RunnerFreeSteps.Profiler"},
  };
  // EXPECT rather than ASSERT lets one run report all the empty slots.
  for (const ProfilerModuleSlot& s : slots) EXPECT_NE(*s.slot, nullptr) << s.name;
}

}  // namespace
