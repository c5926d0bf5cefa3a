// The clock is CLOCK_MONOTONIC in nanoseconds; timer waits are absolute
// clock_nanosleep calls on the same clock, so that a signal does not lengthen them.
#include "core/timing.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

int g_SleepMargin = 10;
bool g_SleepMarginSetByCommandLine = false;
void (*g_PumpMessagesHook)() = nullptr;
int64_t g_TimingStartCount = 0;
void (*g_TimerWaitHook)(int64_t) = Timing_TimerWait;

namespace {

constexpr int64_t kMaxSleep = 3000000;

int64_t g_frequency = 0;  // counts per second; 0 when only the tick count is available
int64_t g_start = 0;

bool ReadCounter(int64_t* value) {
  timespec t;
  if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) return false;
  *value = (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
  return true;
}

int64_t TickCountMs() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

bool OnMainThread() {
  return syscall(SYS_gettid) == getpid();
}

}  // namespace

void Timing_Init() {
  int64_t now;
  if (ReadCounter(&now)) {
    g_frequency = 1000000000;
    g_start = now;
  } else {
    g_frequency = 0;
    g_start = TickCountMs() * 1000;
  }
  g_TimingStartCount = g_start;
}

int64_t Timing_Time() {
  int64_t now;
  if (g_frequency && ReadCounter(&now)) {
    // Split so that the product cannot overflow however long the process runs.
    int64_t ticks = now - g_start;
    return ticks / g_frequency * 1000000 + ticks % g_frequency * 1000000 / g_frequency;
  }
  return TickCountMs() * 1000 - g_start;
}

void Timing_TimerWait(int64_t microseconds) {
  timespec due;
  clock_gettime(CLOCK_MONOTONIC, &due);
  int64_t ns = due.tv_nsec + microseconds % 1000000 * 1000;
  due.tv_sec += (time_t)(microseconds / 1000000 + ns / 1000000000);
  due.tv_nsec = (long)(ns % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
}

void Support_Sleep(int64_t us, bool precise) {
  if (us <= 0) return;
  if (us >= kMaxSleep) us = kMaxSleep;
  if (!precise) {
    g_TimerWaitHook(us);
    return;
  }
  int64_t start = Timing_Time();
  int64_t end = start + us;
  int64_t coarse = (us - (int64_t)g_SleepMargin * 1000) / 1000;
  if (coarse > 0) g_TimerWaitHook(coarse * 1000);
  bool pump = g_PumpMessagesHook && OnMainThread();
  for (int64_t now = Timing_Time(); now < end && now >= start; now = Timing_Time()) {
    if (pump) g_PumpMessagesHook();
  }
}

void Timing_Sleep(int64_t us, bool precise) {
  Support_Sleep(us, precise);
}
