// Gfx_RegisterModule fills every slot and hook the renderer owns.
#include <gtest/gtest.h>

#include "assets/background.h"
#include "assets/chunk_tags.h"
#include "assets/chunk_walker.h"
#include "assets/game_header.h"
#include "assets/game_image.h"
#include "assets/options.h"
#include "assets/tags.h"
#include "core/console.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/support_dialogs.h"
#include "gfx/d3d_device.h"
#include "gfx/d3d_globals.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gfx_hooks.h"
#include "gfx/gfx_module.h"
#include "gfx/matrices.h"
#include "gfx/matrix_builtins.h"
#include "gfx/render_state.h"
#include "gfx/shader_blob.h"
#include "gfx/shader_pairs.h"
#include "gfx/shaders.h"
#include "gfx/vertex_batch.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "run/event_dispatch.h"
#include "run/frame_hooks.h"
#include "run/global_variables.h"
#include "run/instance_variables.h"
#include "run/main_loop.h"
#include "run/motion_planning.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "support/module_slots_check.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"

namespace {

// The slots the module's registration fills, as its file lists them.
TEST(GfxModuleTest, RegisteringFillsEverySlotTheModuleOwns) {
  // This is a plain TEST with no renderer fixture, so registration has to work before any device,
  // window or game has been set up here. It must come before the check below, which looks at
  // global tables that the call fills in. The shader slots have no registration call of their own
  // in this test, so they too depend on this one.
  Gfx_RegisterModule();
  // The slots are spread over several global tables, among them the runner's, the frame loop's,
  // the assets' and motion planning's, so no single table shows what the renderer provides. The
  // list is kept by hand: a slot that registration starts to fill is not covered until it gets an
  // entry here, and one moved to another module has to leave the list. Entries name slots without
  // the functions expected in them, so putting a different function in a slot needs no change
  // here.
  kvtest::ExpectSlotsFilled({
      KV_MODULE_SLOT(g_RunnerSlots.Runner_InitGraphics),
      KV_MODULE_SLOT(g_RunnerSlots.GR_StartFrame),
      KV_MODULE_SLOT(g_RunnerSlots.RenderState_Push),
      KV_MODULE_SLOT(g_RunnerFreeSteps.GraphicsDevice),
      KV_MODULE_SLOT(g_FrameHooks.TimingMethodDefault),
      KV_MODULE_SLOT(g_FrameHooks.VBlankFellBackToSleep),
      KV_MODULE_SLOT(g_FrameHooks.VSyncOn),
      KV_MODULE_SLOT(g_FrameHooks.DisplayRefreshRate),
      KV_MODULE_SLOT(g_FrameHooks.SetSwapInterval),
      KV_MODULE_SLOT(g_FrameHooks.DisplayPreReset),
      KV_MODULE_SLOT(g_FrameHooks.ResetDisplay),
      KV_MODULE_SLOT(g_FrameHooks.StartFrame),
      KV_MODULE_SLOT(g_FrameHooks.EndFrame),
      KV_MODULE_SLOT(g_FrameHooks.InvalidateRenderStates),
      KV_MODULE_SLOT(g_FrameHooks.SetTextureInterpolation),
      KV_MODULE_SLOT(g_FrameHooks.InterpolateOption),
      KV_MODULE_SLOT(g_FrameHooks.RestoreGpuState),
      KV_MODULE_SLOT(g_FrameHooks.ResetRenderStates),
      KV_MODULE_SLOT(g_KVLRegistrars.ThreeD),
      KV_MODULE_SLOT(g_InstanceVariableHooks.displayAALevels),
      KV_MODULE_SLOT(g_GlobalVariableHooks.MarkCullingBoundsDirty),
      KV_MODULE_SLOT(Support_BeforeModalHook),
      // Shaders_RegisterModule
      KV_MODULE_SLOT(g_KVLRegistrars.Shaders),
      KV_MODULE_SLOT(g_MotionPlanningHooks.drawRectangle),
      KV_MODULE_SLOT(g_AssetHooks.ShaderFind),
      KV_MODULE_SLOT(g_AssetHooks.ShaderName),
      KV_MODULE_SLOT(g_RunnerHooks.Shader_CurrentlyCompiling),
  });
}

}  // namespace
