// The splash screen shown between the window's creation and the first room.
#include <string>

#include "assets/game_header.h"
#include "core/support.h"
#include "core/timing.h"
#include "run/platform_paths.h"
#include "run/runner_slots.h"
#include "run/startup.h"
#include "vm/runner_hooks.h"

namespace {
constexpr uint32_t kHeaderFlagBuiltInSplash = 0x10000;
}

bool Splash_IsAvailable() {
  if (g_GameHeader.flags & kHeaderFlagBuiltInSplash) return true;
  const std::string splash = std::string(Platform_GetGameDirectory()) + "splash.png";
  return Support_FileExists(splash.c_str());
}

void Runner_ShowSplash() {
  if (g_OptionHeadless || !Splash_IsAvailable() || !g_RunnerSlots.Splash_DrawFrame) return;
  // Five frames of which the last four wait half a second each: about two seconds.
  for (int frame = 0; frame < 5; ++frame) {
    g_RunnerSlots.Splash_DrawFrame(frame);
    if (frame > 0) Timing_Sleep(500000, false);
    ProcessMessages();
  }
  g_RunnerSlots.Splash_DrawFrame(-1);
}
