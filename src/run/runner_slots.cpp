#include "run/runner_slots.h"

KVLRegistrars g_KVLRegistrars;
RunnerFreeSteps g_RunnerFreeSteps;
RunnerSlots g_RunnerSlots;
