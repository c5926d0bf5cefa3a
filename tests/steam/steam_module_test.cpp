// The Steam layer's registration fills every slot it owns.
#include <gtest/gtest.h>

#include "run/frame_hooks.h"
#include "run/runner_slots.h"
#include "steam/steam_module.h"

namespace {

TEST(SteamModule, RegistrationFillsEverySlot) {
  // Registration has to come first, because the table below copies the pointers at the moment it
  // is built.
  Steam_RegisterModule();
  // The slots have different function types, so they are cast to one pointer type; the name tells
  // which slot was left empty.
  const struct {
    const void* slot;
    const char* name;
  } slots[] = {
      {reinterpret_cast<const void*>(g_KVLRegistrars.Steam), "g_KVLRegistrars.Steam"},
      {reinterpret_cast<const void*>(g_FrameHooks.SteamStep), "g_FrameHooks.SteamStep"},
      {reinterpret_cast<const void*>(g_RunnerFreeSteps.Steam), "g_RunnerFreeSteps.Steam"},
  };
  for (const auto& s : slots) EXPECT_NE(s.slot, nullptr) << s.name;
}

}  // namespace
