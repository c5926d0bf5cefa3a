// The renderer's start-up registration: the device, display and frame steps and the
// 3D built-ins, filled into the slots and hooks of the modules below.
#include "gfx/gfx_module.h"

#include <cstdio>

#include "assets/background.h"
#include "assets/game_header.h"
#include "assets/options.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/support_dialogs.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gfx_hooks.h"
#include "gfx/matrix_builtins.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/shaders.h"
#include "run/frame_hooks.h"
#include "run/global_variables.h"
#include "run/instance_variables.h"
#include "run/main_loop.h"
#include "run/motion_planning.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"

namespace {

// The display modes the options can ask for at start: depth, width, height, refresh rate
// by option value 1 to 6 (-1 leaves that property as it is).
struct ModeRow {
  // A property left at -1 in a row lets one code serve for the other properties without forcing
  // this one.
  int depth, width, height, frequency;
};
const ModeRow kModes[6] = {{16, 320, 240, 60},   {32, 640, 480, 70},    {-1, 800, 600, 85},
                           {-1, 1024, 768, 100}, {-1, 1280, 1024, 120}, {-1, 1600, 1200, -1}};

void SetStartMode() {
  const GameOptions& o = g_Options;
  auto row = [](int code) -> const ModeRow* {
    // Codes are 1-based while the table is 0-based, so code 3 reads kModes[2]. Code 0, or anything
    // outside 1 to 6, gives null, which becomes -1 below.
    return code >= 1 && code <= 6 ? &kModes[code - 1] : nullptr;
  };
  const ModeRow* d = row(o.depthCode);
  const ModeRow* r = row(o.resolutionCode);
  const ModeRow* f = row(o.refreshCode);
  // The three codes pick their rows independently. With depth code 2, resolution code 3 and
  // refresh code 0 the call is GR_Display_SetMode(800, 600, -1, 32).
  GR_Display_SetMode(r ? r->width : -1, r ? r->height : -1, f ? f->frequency : -1,
                     d ? d->depth : -1);
}

// Unlike StartFrame below, this one leaves g_GameSpeed as it is.
void StartFrameSlot() {
  GR_D3D_StartFrame();
}

void PushRenderState() {
  g_States.Push();
}

bool TimingMethodDefault() {
  return !g_SleepTimingChosen;
}

bool VBlankFellBackToSleep() {
  return g_RevertedToSleep;
}

bool VSyncOn() {
  return g_VSync;
}

float DisplayRefreshRate() {
  return g_RefreshRate;
}

void SetSwapInterval(int n) {
  g_SwapIntervalN = n;
}

void ResetDisplay() {
  GR_D3D_ResetDisplay();
}

// A TargetSpeed of zero or less is stored as 1, and the value is set before GR_D3D_StartFrame so
// that the frame being started already sees it.
void StartFrame() {
  // The frame tick's speed paces the renderer's wait.
  g_GameSpeed = TargetSpeed > 0 ? TargetSpeed : 1;
  GR_D3D_StartFrame();
}

void EndFrame(bool present) {
  GR_D3D_EndFrame(present);
}

void InvalidateRenderStates() {
  g_States.InvalidateAll();
}

bool InterpolateOption() {
  return (g_GameHeader.flags & 8) != 0;
}

// Every run starts from the states pushed when the game was prepared.
void RestoreGpuState() {
  // The pop brings the saved states back but takes them off the stack. The push saves them again
  // at once, so the next run finds them too; without it a second restore would have no entry of
  // its own.
  g_States.Pop();
  g_States.Push();
}

void ResetRenderStates() {
  g_States.SetDefaults();
}

// The game's shader records go with the device they were made for.
void GfxModuleReleaseDevice() {
  // Shaders go first, while the device they belong to still exists.
  Shader_FreeAll();
  GR_D3D_Release();
}

}  // namespace

// Runs the steps in a fixed order: display mode, device, then textures, which need the device. A
// failure at the device step sets the exit code and returns false before any texture is touched.
bool Runner_InitGraphics() {
  if (g_Options.option[kOptionSwitchDisplay]) SetStartMode();
  TraceConsole->Output("GR_D3D_Init()\n");
  // A null window ends start-up below, and the short-circuit test keeps it from reaching
  // GR_D3D_Init.
  PlatformWindow* window = Ask(g_GfxHooks.GameWindow, nullptr);
  if (!window || !GR_D3D_Init(window, int(g_GameHeader.windowWidth), int(g_GameHeader.windowHeight),
                              g_GameHeader.flags)) {
    std::fprintf(stderr, "Graphics start-up failed: %s\n",
                 !window ? "no game window" : "no drawing device could be made on the window");
    g_ExitCode = 1;
    return false;
  }
  TraceConsole->Output("Background_InitTextures()\n");
  Background_InitTextures();
  TraceConsole->Output("Sprite_InitTextures()\n");
  Call(g_GfxHooks.Sprite_InitTextures);
  GR_Display_AfterInit();
  return true;
}

// This only stores function addresses; no device exists yet and none is needed.
// Runner_InitGraphics itself is reached through the first slot, so registration has to come before
// the runner's graphics step.
void Gfx_RegisterModule() {
  RunnerSlots& s = g_RunnerSlots;
  Fill(s.Runner_InitGraphics, Runner_InitGraphics);
  Fill(s.GR_StartFrame, StartFrameSlot);
  Fill(s.RenderState_Push, PushRenderState);
  Fill(g_RunnerFreeSteps.GraphicsDevice, GfxModuleReleaseDevice);

  FrameHooks& h = g_FrameHooks;
  Fill(h.TimingMethodDefault, TimingMethodDefault);
  Fill(h.VBlankFellBackToSleep, VBlankFellBackToSleep);
  Fill(h.VSyncOn, VSyncOn);
  Fill(h.DisplayRefreshRate, DisplayRefreshRate);
  Fill(h.SetSwapInterval, SetSwapInterval);
  Fill(h.DisplayPreReset, GR_D3D_ApplyPendingWindowSize);
  Fill(h.ResetDisplay, ResetDisplay);
  Fill(h.StartFrame, StartFrame);
  Fill(h.EndFrame, EndFrame);
  Fill(h.InvalidateRenderStates, InvalidateRenderStates);
  Fill(h.SetTextureInterpolation, GR_SetTextureInterpolation);
  Fill(h.InterpolateOption, InterpolateOption);
  Fill(h.RestoreGpuState, RestoreGpuState);
  Fill(h.ResetRenderStates, ResetRenderStates);

  // MatrixGpu_RegisterBuiltins is stored here, not run. It reads g_NewerRuntime when it is called,
  // so that flag must be settled by then.
  Fill(g_KVLRegistrars.ThreeD, MatrixGpu_RegisterBuiltins);
  Fill(g_MotionPlanningHooks.drawRectangle, GR_Draw_RectangleColour);
  Fill(g_InstanceVariableHooks.displayAALevels, GR_D3D_GetMultisampleMask);
  Fill(g_GlobalVariableHooks.MarkCullingBoundsDirty, GR_MarkViewBoundsDirty);
  Fill(Support_BeforeModalHook, GR_Display_BeforeModal);
  Shaders_RegisterModule();
}
