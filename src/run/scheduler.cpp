// The scheduler resolution asked for by start-up and by the game.
#include "run/scheduler.h"

#include "core/console.h"
#include "core/timing.h"

namespace {

// Holds the period in force and the sleep margin to put back when it ends; both have meaning while
// set is true.
struct Resolution {
  bool set = false;
  uint32_t period = 0;
  int32_t savedSleepMargin = 0;
};
Resolution g_resolution;

}  // namespace

SchedulerCaps Scheduler_GetCaps() {
  return SchedulerCaps{1, 1000000};
}

void Scheduler_Unset() {
  // Without this test an unset state would overwrite the sleep margin with the saved 0.
  if (!g_resolution.set) return;
  DebugConsole->Output("Unsetting previous scheduler resolution of %d\n", int(g_resolution.period));
  g_resolution.set = false;
  g_SleepMargin = g_resolution.savedSleepMargin;
}

void Scheduler_SetResolution(int32_t periodMs) {
  // Ending the old period first restores the margin before it is saved again. With a margin of 10,
  // setting 4 and then 8 ends at 8 with 10 saved, not at 4 with 4 saved. A period of zero or less
  // stops after this step.
  Scheduler_Unset();
  if (periodMs <= 0) return;
  const SchedulerCaps caps = Scheduler_GetCaps();
  uint32_t period = uint32_t(periodMs);
  if (period < caps.minimumPeriod) period = caps.minimumPeriod;
  if (period > caps.maximumPeriod) period = caps.maximumPeriod;
  g_resolution.period = period;
  g_resolution.set = true;
  DebugConsole->Output("Setting scheduler resolution to %d\n", int(period));
  g_resolution.savedSleepMargin = g_SleepMargin;
  // The margin is lowered to the period but not raised: period 20 leaves a margin of 10 alone.
  if (int64_t(period) < g_SleepMargin) g_SleepMargin = int(period);
}

uint32_t Scheduler_GetResolution() {
  return g_resolution.set ? g_resolution.period : 0xFFFFFFFFu;
}
