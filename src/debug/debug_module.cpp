// Registers the debugger link: its start-up step, frame service, login and packets,
// error and dialog paths, output lines and the consoles' forwarding.
#include "debug/debug_module.h"

#include "assets/script.h"
#include "core/console.h"
#include "core/hook.h"
#include "debug/debug_game_data.h"
#include "debug/debug_link.h"
#include "debug/debug_watch.h"
#include "debug/profiler.h"
#include "io/interaction_builtins.h"
#include "net/server.h"
#include "run/frame_hooks.h"
#include "run/game_save.h"
#include "run/misc_builtins.h"
#include "run/runner_slots.h"
#include "vm/interp.h"
#include "vm/runner_hooks.h"

void Debug_RegisterModule() {
  Fill(g_RunnerSlots.Debug_InitRemoteInterface, Debug_InitRemoteInterface);
  Fill(g_RunnerSlots.Debug_LoadDebugInfo, Debug_LoadDebugInfo);

  Fill(g_ScriptHooks.DebuggerWaitRequested,
       [] { return g_DebugLink.server != nullptr && g_DebugLink.waitForDebugger; });
  Fill(g_ScriptHooks.DebuggerPollUntilConnected, Debug_WaitForDebugger);

  FrameHooks& f = g_FrameHooks;
  Fill(f.DebugTick, Debug_Tick);
  Fill(f.DebugRestart, Debug_ResumeBreakpoints);
  Fill(f.DebugRestartInProgress, [] { return g_DebugLink.breakpointsSuspended; });
  Fill(f.DebuggerHoldsGame, [] { return g_DebugLink.server && g_DebugLink.paused; });
  Fill(f.FrameWaitingOn, [] { return g_DebugLink.framePacing; });
  Fill(f.DebuggerWaitsForConnection,
       [] { return g_DebugLink.server && g_DebugLink.waitForDebugger; });
  Fill(f.DebugOutputLine,
       [](int kind, const char* line) { Debug_OutputLine(uint32_t(kind), "%s", line); });
  Fill(g_GameSaveHooks.DebugOutputLine,
       [](int32_t kind, const char* line) { Debug_OutputLine(uint32_t(kind), "%s", line); });

  Fill(g_RunnerHooks.Debug_IsConnected, Debug_IsConnected);
  Fill(g_RunnerHooks.Debug_ReportErrorAndWait, Debug_ReportErrorAndWait);

  VMDebuggerHooks& vm = g_VMDebuggerHooks;
  Fill(vm.IsConnected, Debug_IsConnected);
  Fill(vm.ArmBreakpoints, Debug_ArmBreakpoints);
  Fill(vm.Tick, Debug_Tick);
  Fill(vm.GameRunning, [] { return !g_DebugLink.paused; });
  Fill(vm.EvaluateCondition, Debug_EvaluateBreakCondition);
  Fill(g_VMDebugString, Debug_EvaluationString);
  Fill(g_VMCodeSource, Debug_SourceOfCode);
  // A break holds the game with the profiler paused, whatever held it.
  Fill(vm.WaitWhilePaused, [](VMExecFrame*) {
    g_Profiler.SetPaused(true);
    Debug_WaitWhilePaused();
  });

  Fill(g_MiscHooks.debuggerText, [](const char* text) { Debug_OutputLine(1, "%s", text); });
  Fill(g_InteractionHooks.DebugStartThread, Debug_StartThread);
  Fill(g_InteractionHooks.DebugStopThread, Debug_StopThread);

  NetDebuggerHooks& n = g_NetDebuggerHooks;
  // A connection that leaves is the debugger's only once it has logged in: one that goes
  // while waiting for its login leaves the breakpoints, a held game and the link as they
  // were.
  Fill(n.ClearBreakpoints, [] {
    if (g_DebugLink.connected) Debug_ClearBreakpoints();
  });
  Fill(n.SetPaused, [](bool paused) {
    if (g_DebugLink.connected) Debug_SetPaused(paused);
  });
  Fill(n.SetConnected, [](bool connected) {
    if (connected || g_DebugLink.connected) Debug_SetConnected(connected);
  });
  Fill(n.DestroyIPSocket, DebuggerDestroyIPSocket);
  Fill(n.ProcessDebugPacket, ProcessDebugPacket);
  Fill(n.SendChallenge, Debug_SendChallenge);
  Fill(n.CheckLogin, Debug_CheckLogin);

  Fill(g_ConsoleDebuggerForward, [](const char* text) {
    if (g_DebugLink.consoleForwarding) Debug_AppendConsoleText(text);
  });
}
