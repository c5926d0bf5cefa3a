// The slots of lower modules that the network module fills are filled by its registration.
#include <gtest/gtest.h>

#include <vector>

#include "net/net_module.h"

namespace {

struct NetModuleSlot {
  const void* const* slot;
  const char* name;
};

TEST(NetModule, RegistrationFillsEverySlotItOwns) {
  // The network module fills no slot of a lower module yet; the socket table's pump and
  // the network built-ins add their slots here when they come.
  const std::vector<NetModuleSlot> slots = {};
  Net_RegisterModule();
  for (const NetModuleSlot& s : slots) EXPECT_NE(*s.slot, nullptr) << s.name;
}

}  // namespace
