// A fresh profiler per test on a clock that moves 5 µs a read, the debug console captured.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../gfx/console_capture.h"
#include "core/runtime_flags.h"
#include "debug/profiler.h"
#include "vm/code_object.h"

namespace profilertest {

// Every read first moves the clock by the step: a read is what costs time.
inline int64_t g_clockNow = 0;
inline int64_t g_clockStep = 5;
inline int64_t ProfilerTestClock() {
  g_clockNow += g_clockStep;
  return g_clockNow;
}

class ProfilerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedClock_ = g_ProfilerClock;
    savedNewer_ = g_NewerRuntime;
    g_ProfilerClock = ProfilerTestClock;
    g_clockNow = 1000;
    g_clockStep = 5;
    g_NewerRuntime = false;
  }
  void TearDown() override {
    g_Profiler.Shutdown();
    g_ProfilerClock = savedClock_;
    g_NewerRuntime = savedNewer_;
    g_ProfilerOn = false;
  }
  // Starts the profiler enabled, without a file.
  static void Start() {
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
  }
  static void Work(int64_t microseconds) { g_clockNow += microseconds; }
  static const ProfilerEntry& Entry(int32_t n) { return g_Profiler.entries[n]; }

  kvtest::DebugConsoleCapture console_;

 private:
  int64_t (*savedClock_)() = nullptr;
  bool savedNewer_ = false;
};

}  // namespace profilertest
