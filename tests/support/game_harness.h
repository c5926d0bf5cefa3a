// Runs PHILTRONE inside the test process: the program's table of compiled functions on the
// data.win the build wrote beside the executable (its folder is the bundle, so f_main.vx
// is found), started so that preparing the game runs every global script.
//
//   kvtest::GameHarness game;
//   ASSERT_TRUE(game.Start());
//   RValue v = game.CallScript(kvl_Script_lerp2, 0.0, 10.0, 0.5);
//   RValue m = game.GetGlobal("lerp2");
#pragma once
#include <memory>
#include <string>

#include "core/rvalue.h"
#include "vm/compiled.h"

namespace kvtest {

class RunnerHarness;
class DevicelessLibraryModules;

class GameHarness {
 public:
  GameHarness();
  ~GameHarness();
  GameHarness(const GameHarness&) = delete;
  GameHarness& operator=(const GameHarness&) = delete;

  // True when the game runs in its first room.
  bool Start();
  RunnerHarness& Runner() { return *runner_; }

  CInstance* Global() const { return kvc::Global(); }
  // Calls a compiled script with the global object as self and other and a fresh result.
  template <typename... A>
  RValue CallScript(TCompiledRoutine function, const A&... args) {
    return kvc::CallDirect(function, Global(), Global(), args...);
  }
  // The same with an instance or struct of the test as self and other.
  template <typename... A>
  RValue CallScriptAs(CInstance* self, TCompiledRoutine function, const A&... args) {
    return kvc::CallDirect(function, self, self, args...);
  }
  // A new instance of an object at (x, y), depth 0, through instance_create_depth.
  CInstance* Create(int32_t object, double x = 0, double y = 0);
  // The live instance an id names, or null.
  static CInstance* Instance(const RValue& id);

  // A global variable of the game by name.
  RValue GetGlobal(const char* name) const;
  void SetGlobal(const char* name, const RValue& value);

 private:
  std::unique_ptr<DevicelessLibraryModules> modules_;
  std::unique_ptr<RunnerHarness> runner_;
};

}  // namespace kvtest
