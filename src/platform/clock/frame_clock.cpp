// The clock the main loop reads and sleeps by, and its fake for tests.
#include "platform/clock/frame_clock.h"

#include "core/timing.h"

namespace {

// The longest sleep the sleep service grants.
constexpr int64_t kMaxSleep = 3000000;

// State of the fake clock; on tells FrameClock_IsFake which source is in use.
struct FakeState {
  bool on = false;
  int64_t now = 0;
  int64_t lastSleep = 0;
  int64_t totalSlept = 0;
  int32_t sleeps = 0;
};
FakeState g_fake;

int64_t FakeNow() {
  return g_fake.now;
}

// Moves the time instead of waiting. A request of 5000000 is cut to 3000000, and that smaller
// figure is both added to the time and recorded; 0 or less is not counted as a sleep.
void FakeSleep(int64_t us, bool) {
  if (us <= 0) return;
  if (us > kMaxSleep) us = kMaxSleep;
  g_fake.now += us;
  g_fake.lastSleep = us;
  g_fake.totalSlept += us;
  ++g_fake.sleeps;
}

// FrameClock_Now and FrameClock_Sleep go through this pair, so clock and sleep are switched
// together.
FrameClockSource g_source{Timing_Time, Timing_Sleep};

}  // namespace

int64_t FrameClock_Now() {
  return g_source.now();
}

void FrameClock_Sleep(int64_t microseconds, bool precise) {
  g_source.sleep(microseconds, precise);
}

void FrameClock_UseSystem() {
  // Switching either way clears the recorded sleeps.
  g_fake = FakeState{};
  g_source = FrameClockSource{Timing_Time, Timing_Sleep};
}

void FrameClock_UseFake(int64_t startMicroseconds) {
  g_fake = FakeState{};
  g_fake.on = true;
  g_fake.now = startMicroseconds;
  g_source = FrameClockSource{FakeNow, FakeSleep};
}

bool FrameClock_IsFake() {
  return g_fake.on;
}

void FrameClock_Advance(int64_t microseconds) {
  // Changes only the fake's time; the system source does not read it.
  g_fake.now += microseconds;
}

void FrameClock_SetFakeTime(int64_t microseconds) {
  g_fake.now = microseconds;
}

int64_t FrameClock_LastSleep() {
  return g_fake.lastSleep;
}

int64_t FrameClock_TotalSlept() {
  return g_fake.totalSlept;
}

int32_t FrameClock_SleepCount() {
  return g_fake.sleeps;
}
