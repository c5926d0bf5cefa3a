// The extension module's registration fills every slot it owns.
#include <gtest/gtest.h>

#include "extension/extension_module.h"
#include "run/frame_hooks.h"
#include "run/misc_builtins.h"
#include "run/runner_slots.h"
#include "vm/runner_hooks.h"

namespace {

// Runs the registration, then reads back eight function pointers from four global hook tables and
// reports by name each one that is still null.
TEST(ExtensionModule, RegistrationFillsEverySlot) {
  Extension_RegisterModule();
  // The pointers have different function types, so each is cast to a plain address to let one loop
  // test them all.
  const struct {
    const void* slot;
    const char* name;
  } slots[] = {
      {reinterpret_cast<const void*>(g_RunnerHooks.Extension_FindFunction),
       "g_RunnerHooks.Extension_FindFunction"},
      {reinterpret_cast<const void*>(g_RunnerHooks.Extension_CallFunction),
       "g_RunnerHooks.Extension_CallFunction"},
      {reinterpret_cast<const void*>(g_RunnerSlots.Extension_Prepare),
       "g_RunnerSlots.Extension_Prepare"},
      {reinterpret_cast<const void*>(g_FrameHooks.ExtensionsInitialise),
       "g_FrameHooks.ExtensionsInitialise"},
      {reinterpret_cast<const void*>(g_FrameHooks.ExtensionsFinalise),
       "g_FrameHooks.ExtensionsFinalise"},
      {reinterpret_cast<const void*>(g_MiscHooks.dllDefine), "g_MiscHooks.dllDefine"},
      {reinterpret_cast<const void*>(g_MiscHooks.dllCall), "g_MiscHooks.dllCall"},
      {reinterpret_cast<const void*>(g_MiscHooks.dllFree), "g_MiscHooks.dllFree"},
  };
  // EXPECT rather than ASSERT keeps the loop going, so a single run names every empty slot instead
  // of stopping at the first.
  for (const auto& s : slots) EXPECT_NE(s.slot, nullptr) << s.name;
}

}  // namespace
