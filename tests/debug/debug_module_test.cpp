// The debugger link's registration fills every slot it owns.
#include <gtest/gtest.h>

#include "assets/script.h"
#include "core/console.h"
#include "debug/debug_module.h"
#include "io/interaction_builtins.h"
#include "net/server.h"
#include "run/frame_hooks.h"
#include "run/game_save.h"
#include "run/misc_builtins.h"
#include "run/runner_slots.h"
#include "support/module_slots_check.h"
#include "vm/interp.h"
#include "vm/runner_hooks.h"

TEST(DebugModule, FillsEverySlotItOwns) {
  Debug_RegisterModule();
  kvtest::ExpectSlotsFilled({
      KV_MODULE_SLOT(g_RunnerSlots.Debug_InitRemoteInterface),
      KV_MODULE_SLOT(g_RunnerSlots.Debug_LoadDebugInfo),
      KV_MODULE_SLOT(g_ScriptHooks.DebuggerWaitRequested),
      KV_MODULE_SLOT(g_ScriptHooks.DebuggerPollUntilConnected),
      KV_MODULE_SLOT(g_FrameHooks.DebugTick),
      KV_MODULE_SLOT(g_FrameHooks.DebugRestart),
      KV_MODULE_SLOT(g_FrameHooks.DebugRestartInProgress),
      KV_MODULE_SLOT(g_FrameHooks.DebuggerHoldsGame),
      KV_MODULE_SLOT(g_FrameHooks.FrameWaitingOn),
      KV_MODULE_SLOT(g_FrameHooks.DebuggerWaitsForConnection),
      KV_MODULE_SLOT(g_FrameHooks.DebugOutputLine),
      KV_MODULE_SLOT(g_GameSaveHooks.DebugOutputLine),
      KV_MODULE_SLOT(g_RunnerHooks.Debug_IsConnected),
      KV_MODULE_SLOT(g_RunnerHooks.Debug_ReportErrorAndWait),
      KV_MODULE_SLOT(g_VMDebuggerHooks.IsConnected),
      KV_MODULE_SLOT(g_VMDebuggerHooks.ArmBreakpoints),
      KV_MODULE_SLOT(g_VMDebuggerHooks.Tick),
      KV_MODULE_SLOT(g_VMDebuggerHooks.GameRunning),
      KV_MODULE_SLOT(g_VMDebuggerHooks.WaitWhilePaused),
      KV_MODULE_SLOT(g_VMDebuggerHooks.EvaluateCondition),
      KV_MODULE_SLOT(g_VMDebugString),
      KV_MODULE_SLOT(g_VMCodeSource),
      KV_MODULE_SLOT(g_MiscHooks.debuggerText),
      KV_MODULE_SLOT(g_InteractionHooks.DebugStartThread),
      KV_MODULE_SLOT(g_InteractionHooks.DebugStopThread),
      KV_MODULE_SLOT(g_NetDebuggerHooks.ClearBreakpoints),
      KV_MODULE_SLOT(g_NetDebuggerHooks.SetPaused),
      KV_MODULE_SLOT(g_NetDebuggerHooks.SetConnected),
      KV_MODULE_SLOT(g_NetDebuggerHooks.DestroyIPSocket),
      KV_MODULE_SLOT(g_NetDebuggerHooks.ProcessDebugPacket),
      KV_MODULE_SLOT(g_NetDebuggerHooks.SendChallenge),
      KV_MODULE_SLOT(g_NetDebuggerHooks.CheckLogin),
      KV_MODULE_SLOT(g_ConsoleDebuggerForward),
  });
}
