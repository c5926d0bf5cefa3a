// A runner with a small fixture table of compiled functions, run as a subprocess by the
// start-up tests. Its Run_Start calls the compiled function whose name ends in the
// value of KV_FIXTURE_CALL (when set), so a test can make a compiled function fault.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "assets/compiled_code.h"
#include "core/rvalue.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "run/startup.h"
#include "vm/compiled.h"
#include "vm/runtime_error.h"

RValue& kvl_Script_fixture_ok(CInstance* self, CInstance* other, RValue& result, int argc,
                              RValue** args) {
  kvc::Frame frame("kvl_Script_fixture_ok", self);
  return result;
}

volatile int* volatile g_nowhere = nullptr;

RValue& kvl_Script_fixture_fault(CInstance* self, CInstance* other, RValue& result, int argc,
                                 RValue** args) {
  kvc::Frame frame("kvl_Script_fixture_fault", self);
  *g_nowhere = 1;
  return result;
}

RValue& kvl_Script_fixture_throw(CInstance* self, CInstance* other, RValue& result, int argc,
                                 RValue** args) {
  kvc::Frame frame("kvl_Script_fixture_throw", self);
  VM_ThrowError("fixture error %d", 42);
}

namespace {

CompiledFunctionEntry g_functions[] = {
    {"kvl_Script_fixture_ok", &kvl_Script_fixture_ok, nullptr},
    {"kvl_Script_fixture_fault", &kvl_Script_fixture_fault, nullptr},
    {"kvl_Script_fixture_throw", &kvl_Script_fixture_throw, nullptr},
};

CompiledCodeDescriptor g_code{nullptr, 0, 0, 0, 3, nullptr, nullptr, g_functions, nullptr};

void FixtureRunStart() {
  const char* call = getenv("KV_FIXTURE_CALL");
  if (!call) return;
  for (const CompiledFunctionEntry& f : g_functions) {
    const size_t n = strlen(f.name), m = strlen(call);
    if (n < m || strcmp(f.name + n - m, call) != 0) continue;
    RValue result;
    f.function(nullptr, nullptr, result, 0, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_RunnerSlots.Run_Start = FixtureRunStart;
  return Runner_Main(argc, argv, &g_code);
}
