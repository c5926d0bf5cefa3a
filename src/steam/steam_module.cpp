// The Steam layer's registration: every slot it fills, in one place.
#include "steam/steam_module.h"

#include "core/hook.h"
#include "run/frame_hooks.h"
#include "run/runner_slots.h"
#include "steam/steam_builtins.h"
#include "steam/steam_main.h"

void Steam_RegisterModule() {
  Fill(g_KVLRegistrars.Steam, Steam_RegisterBuiltins);
  Fill(g_FrameHooks.SteamStep, Steam_Tick);
  Fill(g_RunnerFreeSteps.Steam, Steam_Shutdown);
}
