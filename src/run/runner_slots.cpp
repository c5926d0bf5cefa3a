// The tables of start-up, registration and shutdown slots.
#include "run/runner_slots.h"

KVLRegistrars g_KVLRegistrars;
RunnerFreeSteps g_RunnerFreeSteps;
RunnerSlots g_RunnerSlots;
