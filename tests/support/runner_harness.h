// Runs a fixture game inside the test process: the runner's start-up on a game file, then
// frame ticks on the fake frame clock, with probes on the frame's hooks.
//
//   kvtest::RunnerHarness h(functions, count);   // the game's compiled functions
//   ASSERT_TRUE(h.Start(gameFilePath));           // start-up, first room
//   h.Tick(10);                                   // ten frames
//   EXPECT_EQ(h.Probes()[0], "[TimingWait");
//   h.Finish();                                   // game end and shutdown
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "assets/compiled_code.h"
#include "run/runner_slots.h"

namespace kvtest {

class RunnerHarness {
 public:
  RunnerHarness(CompiledFunctionEntry* functions, int32_t count);
  ~RunnerHarness();
  RunnerHarness(const RunnerHarness&) = delete;
  RunnerHarness& operator=(const RunnerHarness&) = delete;

  // Start-up with the game file (no window and no renderer); true
  // when the game is running in its first room.
  bool Start(const std::string& gameFile);
  // The same with the drawing modules registered (renderer and game window, on SDL's
  // offscreen driver): frames are drawn and presented; the frame probes stay.
  bool StartWithDrawing(const std::string& gameFile);
  // Runs frame ticks (each followed by the message pump) until n have run or the run
  // ended; returns how many ran.
  int Tick(int n);
  bool Running() const;
  // Ends the game when it is still running and shuts the runner down (also done by the
  // destructor).
  void Finish();

  // The probes: the debug overlay's markers ("[name" and "]"), the renderer's frame
  // ("start frame", "present" or "no present") and any line a test adds.
  const std::vector<std::string>& Probes() const { return probes_; }
  void ClearProbes() { probes_.clear(); }
  static void Probe(const std::string& line);

  // A function to run once the game file is loaded and the built-ins are registered,
  // before the game is prepared (global scripts, first room): set before Start.
  void SetAfterLoad(void (*hook)()) { afterLoad_ = hook; }

  // Microseconds of the fake clock.
  int64_t Now() const;

 private:
  CompiledCodeDescriptor code_{};
  // The slots as they were before start-up filled them, put back by Finish.
  KVLRegistrars registrars_;
  RunnerSlots slots_;
  RunnerFreeSteps freeSteps_;
  bool started_ = false;
  bool drawing_ = false;
  void (*afterLoad_)() = nullptr;
  std::vector<std::string> probes_;
};

}  // namespace kvtest
