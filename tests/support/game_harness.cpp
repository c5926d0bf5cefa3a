#include "support/game_harness.h"

#include "game/program_code.h"
#include "core/value_convert.h"
#include "run/instance_map.h"
#include "support/library_modules.h"
#include "support/runner_harness.h"
#include "vm/variable_registry.h"

namespace kvtest {

GameHarness::GameHarness() : modules_(std::make_unique<DevicelessLibraryModules>()) {
  CompiledCodeDescriptor* code = Program_CompiledCode();
  runner_ = std::make_unique<RunnerHarness>(code->functions, code->functionCount);
}

GameHarness::~GameHarness() {
  runner_.reset();  // before the library's modules go
  modules_.reset();
}

bool GameHarness::Start() { return runner_->Start(std::string(KV_BINARY_DIR) + "/data.win"); }

CInstance* GameHarness::Create(int32_t object, double x, double y) {
  static kvc::Builtin create("instance_create_depth");
  return Instance(kvc::Call(create, Global(), Global(), x, y, 0.0, double(object)));
}

CInstance* GameHarness::Instance(const RValue& id) {
  return InstanceIdMap_Find(RValue_ToInt32(&id));
}

RValue GameHarness::GetGlobal(const char* name) const {
  return kvc::Get(Global(), Code_Variable_Resolve(name));
}

void GameHarness::SetGlobal(const char* name, const RValue& value) {
  kvc::Set(Global(), Code_Variable_Resolve(name), value);
}

}  // namespace kvtest
