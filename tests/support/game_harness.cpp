#include "support/game_harness.h"

#include "game/program_code.h"
#include "support/runner_harness.h"
#include "vm/variable_registry.h"

namespace kvtest {

GameHarness::GameHarness() {
  CompiledCodeDescriptor* code = Program_CompiledCode();
  runner_ = std::make_unique<RunnerHarness>(code->functions, code->functionCount);
}

GameHarness::~GameHarness() = default;

bool GameHarness::Start() { return runner_->Start(std::string(KV_BINARY_DIR) + "/data.win"); }

RValue GameHarness::GetGlobal(const char* name) const {
  return kvc::Get(Global(), Code_Variable_Resolve(name));
}

void GameHarness::SetGlobal(const char* name, const RValue& value) {
  kvc::Set(Global(), Code_Variable_Resolve(name), value);
}

}  // namespace kvtest
