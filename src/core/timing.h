// The microsecond clock and the sleeps that frame pacing and the collector thread use.
#pragma once
#include <cstdint>

// Milliseconds of a precise sleep spent spinning on the clock instead of waiting
// (default 10). Set by the "-sleepmargin" option, which also sets
// g_SleepMarginSetByCommandLine so that the options file leaves it alone.
extern int g_SleepMargin;
extern bool g_SleepMarginSetByCommandLine;

// Pumps the window messages of the main thread during a precise sleep. Registered by
// the window module at start-up; called on the main thread only.
extern void (*g_PumpMessagesHook)();

// The raw clock value (nanoseconds) recorded by Timing_Init; the random generator's
// seed mixes it in.
extern int64_t g_TimingStartCount;

// Starts the clock.
void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Time();
// Sleeps for the given microseconds (at most 3 seconds; nothing for 0 or less). A
// precise sleep waits on a timer for the whole milliseconds above the sleep margin and
// spins on the clock, pumping messages, for the rest.
void Support_Sleep(int64_t microseconds, bool precise);
void Timing_Sleep(int64_t microseconds, bool precise);

// The timer wait of the sleeps (microseconds, always above 0). Tests replace it to see
// what a sleep asks of the timer.
extern void (*g_TimerWaitHook)(int64_t microseconds);
void Timing_TimerWait(int64_t microseconds);
