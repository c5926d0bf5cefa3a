#include "io/io_module.h"

#include "assets/options.h"
#include "gfx/gfx_hooks.h"
#include "io/game_window.h"
#include "io/interaction_builtins.h"
#include "run/runner_slots.h"

namespace {

template <typename F>
void Fill(F*& slot, F* routine) {
  if (!slot) slot = routine;
}

bool CreateWindowSlot(int width, int height) {
  return Window_Create(width, height);
}

PlatformWindow* GameWindow() {
  return g_GameWindow;
}

uint32_t WindowColour() {
  return Window_GetColour() | 0xFF000000u;
}

}  // namespace

void Io_RegisterModule() {
  Fill(g_RunnerSlots.Window_Create, CreateWindowSlot);
  Fill(g_RunnerFreeSteps.GameWindow, Window_Destroy);
  Fill(g_GfxHooks.GameWindow, GameWindow);
  Fill(g_GfxHooks.WindowColour, WindowColour);
  Fill(g_OptionsHooks.SetWindowColour, Window_SetColour);
  Fill(g_KVLRegistrars.Interaction, Interaction_RegisterFunctions);
}
