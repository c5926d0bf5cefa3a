// The slots of lower modules that the network module fills are filled by its registration.
#include <gtest/gtest.h>

#include <vector>

#include "assets/sprite_table.h"
#include "net/net_hooks.h"
#include "net/net_module.h"
#include "run/async_events.h"
#include "run/frame_hooks.h"
#include "run/runner_slots.h"

namespace {

// Each test row pairs a slot's address with the text a failure prints, so slots of any pointer
// type share one table and one check.
struct NetModuleSlot {
  const void* slot;
  const char* name;
};

// Takes the address of the slot, not its content, so the one dereference yields whatever the slot
// holds at the time of the call.
const void* NetSlotValue(const void* slot) {
  return *static_cast<const void* const*>(slot);
}

TEST(NetModule, RegistrationFillsEverySlotItOwns) {
  // Only addresses are stored here, so the table can be built before registration and still show
  // what registration wrote.
  const std::vector<NetModuleSlot> slots = {
      {&g_KVLRegistrars.Networking, "g_KVLRegistrars.Networking"},
      {&g_FrameHooks.NetworkStep, "g_FrameHooks.NetworkStep"},
      {&g_RunnerFreeSteps.Sockets, "g_RunnerFreeSteps.Sockets"},
      {&g_AsyncEventHooks.HttpPollThreads, "g_AsyncEventHooks.HttpPollThreads"},
      {&g_SpriteTableHooks.StartDownload, "g_SpriteTableHooks.StartDownload"},
      {&g_NetSocketHooks.PostData, "g_NetSocketHooks.PostData"},
      {&g_NetSocketHooks.ProcessServers, "g_NetSocketHooks.ProcessServers"},
      {&g_NetSocketHooks.PostConnectResult, "g_NetSocketHooks.PostConnectResult"},
  };
  Net_RegisterModule();
  // EXPECT rather than ASSERT lets the loop go on, so one run names every slot left null.
  for (const NetModuleSlot& s : slots) EXPECT_NE(NetSlotValue(s.slot), nullptr) << s.name;
}

}  // namespace
