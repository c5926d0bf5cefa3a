// A current room with ready pools and the layer family registered, for the tests of
// the layer built-ins; the debug console is captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../gfx/console_capture.h"
#include "../support/builtin_call.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "core/runtime_flags.h"
#include "core/value_array.h"
#include "room/layer_builtins.h"
#include "room/layer_builtins_util.h"
#include "room/layer_instances.h"
#include "room/layers.h"
#include "run/instance_map.h"
#include "sequence/sequence_module.h"
#include "vm/instance.h"

namespace layertest {

class LayerBuiltinFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedNewer_ = g_NewerRuntime;
    g_NewerRuntime = true;
    RoomLayers_InitPools();
    g_RunRoom = &room_;
    kvtest::EnsureBuiltins("layer_get_forced_depth", Layer_RegisterFunctions);
    // The sequence element bodies come from the sequence module in the runner; the family
    // is called here with them in place, whichever test registered the family first.
    const LayerBuiltinTable sequenceBodies = Sequence_LayerBuiltins();
    for (int i = 0; i < sequenceBodies.count; ++i)
      kvtest::SetBuiltin(sequenceBodies.entries[i].name, sequenceBodies.entries[i].routine);
    savedConsole_ = DebugConsole;
    DebugConsole = &console_;
  }
  void TearDown() override {
    DebugConsole = savedConsole_;
    RoomLayers_DestroyAllLayers(&room_);
    RoomLayers_FreePools();
    for (CInstance* i : instances_) {
      InstanceIdMap_Remove(i->id);
      delete i;
    }
    g_RunRoom = nullptr;
    g_LayerTargetRoom = -1;
    g_LayerForceDepth = false;
    g_LayerForcedDepth = 0;
    g_NewerRuntime = savedNewer_;
  }

  static RValue Call(const char* name, std::vector<RValue> args = {}) {
    return kvtest::CallBuiltin(name, std::move(args));
  }
  static double Num(const char* name, std::vector<RValue> args = {}) {
    return kvtest::Num(Call(name, std::move(args)));
  }
  static std::string Error(const char* name, std::vector<RValue> args = {}) {
    return kvtest::ErrorOf([&] { Call(name, args); });
  }
  // The numbers of an array result.
  static std::vector<double> Numbers(const RValue& v) {
    std::vector<double> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < Array_Length(v.arr); ++i) out.push_back(Array_Entry(v.arr, i)->val);
    return out;
  }
  // The console text written since the last call.
  std::string Console() {
    std::string t = console_.text;
    console_.text.clear();
    return t;
  }

  CInstance* Instance(int32_t id, int32_t object = 3) {
    auto* i = new CInstance(0, 0, id, object, false);
    InstanceIdMap_Insert(id, i);
    instances_.push_back(i);
    return i;
  }
  static RValue Id(const CLayer* l) { return RValue(double(l->id)); }

  CRoom room_;
  std::vector<CInstance*> instances_;
  kvtest::CapturedConsole console_;
  tagIConsole* savedConsole_ = nullptr;
  bool savedNewer_ = false;
};

}  // namespace layertest
