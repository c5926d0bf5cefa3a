/*
 * Runs a game inside the test process on a fake clock. Start saves the global slot tables,
 * connects the runner and puts probes on the frame hooks; Tick advances frames, and Finish shuts
 * down and puts the globals back. The hooks are plain functions, so they reach the harness through
 * one file-wide pointer, and one harness at a time receives probes.
 */
#include "support/runner_harness.h"

#include <cstdlib>

#include "gfx/gfx_hooks.h"
#include "modules.h"
#include "support/renderer_fixture.h"

#include "core/timing.h"
#include "platform/clock/frame_clock.h"
#include "run/command_line.h"
#include "run/frame_hooks.h"
#include "run/game_flow.h"
#include "run/guard.h"
#include "run/main_loop.h"
#include "run/module_slots.h"
#include "run/runner_glue.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "run/startup.h"

namespace kvtest {

namespace {

RunnerHarness* g_current = nullptr;
// The drawing modules' frame hooks, called after their probes.
void (*g_realStartFrame)() = nullptr;
void (*g_realEndFrame)(bool) = nullptr;
// The runner's own "VM Init" step and the test's hook run after it.
void (*g_realVmInit)() = nullptr;
void (*g_afterLoad)() = nullptr;

}  // namespace

RunnerHarness::RunnerHarness(CompiledFunctionEntry* functions, int32_t count) {
  code_.functionCount = count;
  code_.functions = functions;
  g_current = this;
}

// The shutdown in Finish can still reach the probes, so the pointer is cleared after it; the check
// leaves a harness constructed later in place.
RunnerHarness::~RunnerHarness() {
  Finish();
  if (g_current == this) g_current = nullptr;
}

void RunnerHarness::Probe(const std::string& line) {
  if (g_current) g_current->probes_.push_back(line);
}

bool RunnerHarness::StartWithDrawing(const std::string& gameFile) {
  drawing_ = true;
  return Start(gameFile);
}

bool RunnerHarness::Start(const std::string& gameFile) {
  FrameClock_UseFake(1000000);
  g_RunnerCompiledCode = &code_;
  g_ExitCode = 0;
  registrars_ = g_KVLRegistrars;
  slots_ = g_RunnerSlots;
  freeSteps_ = g_RunnerFreeSteps;
  Runner_ConnectRegistries();
  if (drawing_) {
    // The last argument, 0, keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ResetRendererGlobals();
    App_RegisterModules();
  }
  Runner_FillModuleSlots();
  if (afterLoad_) {
    // Saved once the slots are filled; the slot takes a plain function pointer, so the wrapper
    // cannot capture and reads file-wide copies.
    g_realVmInit = g_RunnerSlots.VM_Init;
    g_afterLoad = afterLoad_;
    g_RunnerSlots.VM_Init = [] {
      if (g_realVmInit) g_realVmInit();
      g_afterLoad();
    };
  }
  g_realStartFrame = drawing_ ? g_FrameHooks.StartFrame : nullptr;
  g_realEndFrame = drawing_ ? g_FrameHooks.EndFrame : nullptr;
  g_FrameHooks.MarkerOpen = [](const char* name, uint32_t) { Probe(std::string("[") + name); };
  g_FrameHooks.MarkerClose = [] { Probe("]"); };
  g_FrameHooks.StartFrame = [] {
    Probe("start frame");
    if (g_realStartFrame) g_realStartFrame();
  };
  g_FrameHooks.EndFrame = [](bool present) {
    Probe(present ? "present" : "no present");
    if (g_realEndFrame) g_realEndFrame(present);
  };
  CmdLine_SetString(&g_GameFilePath, gameFile.c_str());
  if (!Runner_InitTables()) return false;
  RunnerStartUp();
  // Set even when start-up has already ended the run, so that Finish still shuts down.
  started_ = true;
  return Running();
}

bool RunnerHarness::Running() const {
  return started_ && g_RunState == 1;
}

// With n = 10 and a run that ends during the third tick, that tick still pumps messages and
// counts, and 3 is returned.
int RunnerHarness::Tick(int n) {
  int ran = 0;
  for (; ran < n && Running(); ++ran) {
    Runner_Guarded([] { Run_FrameTick(); });
    ProcessMessages();
  }
  return ran;
}

void RunnerHarness::Finish() {
  if (!started_) return;
  started_ = false;
  // A game still running ends as a closed window ends it.
  g_RunState = 0;
  Runner_Guarded([] { Run_EndGame(); });
  Runner_ShutdownInput();
  Runner_FreeAll();
  Runner_ResetGlobals();
  // Hooks and slots go back only now, because the shutdown calls above still run with what
  // start-up installed.
  g_FrameHooks = FrameHooks{};
  g_KVLRegistrars = registrars_;
  g_RunnerSlots = slots_;
  g_RunnerFreeSteps = freeSteps_;
  g_RunnerCompiledCode = nullptr;
  if (drawing_) {
    g_GfxHooks = GfxHooks{};
    ResetRendererGlobals();
  }
  drawing_ = false;
  FrameClock_UseSystem();
}

int64_t RunnerHarness::Now() const {
  return FrameClock_Now();
}

}  // namespace kvtest
