// The scheduler resolution asked for by start-up and by the game. The system's timers
// here need no raised resolution, so nothing is called; the period is only kept, and
// the sleep margin follows it as the frame wait expects.
#pragma once
#include <cstdint>

struct SchedulerCaps {
  uint32_t minimumPeriod;
  uint32_t maximumPeriod;
};
SchedulerCaps Scheduler_GetCaps();  // 1 to 1000000 ms
void Scheduler_SetResolution(int32_t periodMs);
// The current period, or -1 (all bits set) when none is set.
uint32_t Scheduler_GetResolution();
// Ends a set resolution (process exit).
void Scheduler_Unset();
