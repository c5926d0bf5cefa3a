// The test programs' one stand-in for the variable-name registry.
#include "support/name_registry.h"

#include <map>
#include <string>

#include "vm/vm_hooks.h"

namespace kvtest {

namespace {
// Being a local static, the map is built on the first call, whatever order the program starts up
// in.
std::map<std::string, int32_t>& Names() {
  static std::map<std::string, int32_t> names;
  return names;
}
}  // namespace

int32_t TestVariableFindOrAdd(const char* name) {
  // The size is read before the insertion: the first name gets 100000, the second 100001. A
  // repeated name keeps its earlier id.
  auto [it, added] = Names().emplace(name, int32_t(100000 + Names().size()));
  return it->second;
}

int32_t TestVariableFindSlot(const char* name) {
  auto it = Names().find(name);
  return it == Names().end() ? -1 : it->second;
}

void InstallTestNameRegistry() {
  VM_Hooks.variableFindOrAdd = TestVariableFindOrAdd;
  VM_Hooks.variableFindSlot = TestVariableFindSlot;
}

}  // namespace kvtest
