// A runner with a small fixture table of compiled functions, run as a subprocess by the
// start-up and main-loop tests. Its Run_Start first calls the compiled function whose
// name ends in the value of KV_FIXTURE_CALL (when set), so a test can make a compiled
// function fault.
//
// obj_walker's events play a two-room game: its step event counts frames and, after
// KV_FIXTURE_ROOM_STEPS steps (default 5) in a room, goes to the next room or, in the
// last room, ends the game with exit code 3 (never with KV_FIXTURE_FOREVER set). Its
// game start, room start and game end events print a line each. KV_FIXTURE_RUNS=n runs the
// whole game n times over in the process (Runner_Main again, as an in-process harness does),
// ending with the last run's exit code.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/compiled_code.h"
#include "assets/room_table.h"
#include "core/rvalue.h"
#include "run/game_flow.h"
#include "run/main_loop.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "run/startup.h"
#include "runner_fixture_functions.h"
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

int g_totalSteps = 0;
int g_roomSteps = 0;
bool g_announced = false;

int EnvInt(const char* name, int otherwise) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : otherwise;
}

}  // namespace

RValue& kvl_Object_obj_walker_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                     RValue**) {
  kvc::Frame frame("kvl_Object_obj_walker_Step_0", self);
  static kvc::Builtin room_goto_next("room_goto_next");
  static kvc::Builtin game_end("game_end");
  ++g_totalSteps;
  ++g_roomSteps;
  if (!g_announced) {
    g_announced = true;
    printf("stepping\n");
    fflush(stdout);
  }
  if (g_roomSteps < EnvInt("KV_FIXTURE_ROOM_STEPS", 5)) return result;
  if (CurrentRoomIndex != Room_Last()) {
    kvc::Call(room_goto_next, self, other);
  } else if (!getenv("KV_FIXTURE_FOREVER")) {
    kvc::Call(game_end, self, other, RValue(3));
  }
  return result;
}

RValue& kvl_Object_obj_walker_Other_2(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Object_obj_walker_Other_2", self);
  printf("game start\n");
  return result;
}

RValue& kvl_Object_obj_walker_Other_4(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Object_obj_walker_Other_4", self);
  printf("room start %d\n", CurrentRoomIndex);
  g_roomSteps = 0;
  return result;
}

RValue& kvl_Object_obj_walker_Other_3(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Object_obj_walker_Other_3", self);
  printf("game end after %d steps\n", g_totalSteps);
  fflush(stdout);
  return result;
}

namespace {

CompiledFunctionEntry g_functions[] = {
#define KV_FIXTURE_ENTRY(name) {#name, &name, nullptr},
    KV_FIXTURE_FUNCTIONS(KV_FIXTURE_ENTRY)
#undef KV_FIXTURE_ENTRY
};

CompiledCodeDescriptor g_code{nullptr, 0,       0,           0,      kFixtureCodeCount,
                              nullptr, nullptr, g_functions, nullptr};

void FixtureRunStart() {
  if (const char* call = getenv("KV_FIXTURE_CALL")) {
    for (const CompiledFunctionEntry& f : g_functions) {
      const size_t n = strlen(f.name), m = strlen(call);
      if (n < m || strcmp(f.name + n - m, call) != 0) continue;
      RValue result;
      f.function(nullptr, nullptr, result, 0, nullptr);
    }
  }
  Run_Start();
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  for (int run = EnvInt("KV_FIXTURE_RUNS", 1); run > 0; --run) {
    g_totalSteps = 0;
    g_announced = false;
    g_RunnerSlots.Run_Start = FixtureRunStart;
    code = Runner_Main(argc, argv, &g_code);
  }
  return code;
}
