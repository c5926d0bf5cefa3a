// The clock the main loop reads and sleeps by: the microsecond clock and its sleeps
// (CLOCK_MONOTONIC; a precise sleep waits with clock_nanosleep to an absolute deadline
// for the whole milliseconds above the sleep margin, then spins pumping messages). Tests
// put a fake clock in its place whose sleeps advance it, so that pacing can be checked
// without waiting.
#pragma once
#include <cstdint>

struct FrameClockSource {
  int64_t (*now)();                                   // microseconds
  void (*sleep)(int64_t microseconds, bool precise);  // nothing for 0 or less
};

int64_t FrameClock_Now();
void FrameClock_Sleep(int64_t microseconds, bool precise);

// The system clock (the default).
void FrameClock_UseSystem();
// A fake clock that starts at `startMicroseconds` and only moves when advanced or slept
// on. Every sleep is recorded (the last and the total), capped as real sleeps are.
void FrameClock_UseFake(int64_t startMicroseconds);
bool FrameClock_IsFake();
void FrameClock_Advance(int64_t microseconds);
// Sets the fake clock's time (it may go back, as a clock that was adjusted does).
void FrameClock_SetFakeTime(int64_t microseconds);
int64_t FrameClock_LastSleep();
int64_t FrameClock_TotalSlept();
int32_t FrameClock_SleepCount();
