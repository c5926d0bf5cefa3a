// The end of a pass of the outer loop: input shutdown, freeing every table, and the
// command line of the next pass when another game file is to run.
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/compiled_code.h"
#include "assets/game_file.h"
#include "assets/game_header.h"
#include "assets/path.h"
#include "assets/script.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "core/support.h"
#include "data/buffer_table.h"
#include "data/ds_tables.h"
#include "data/file_builtins.h"
#include "data/highscore.h"
#include "run/async_events.h"
#include "run/command_line.h"
#include "run/game_flow.h"
#include "run/game_save.h"
#include "run/guard.h"
#include "run/instance_snapshots.h"
#include "run/motion_planning.h"
#include "run/platform_paths.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "run/startup.h"
#include "vm/constants.h"
#include "vm/function_registry.h"
#include "vm/gc.h"
#include "vm/interp.h"
#include "vm/runner_hooks.h"
#include "vm/runtime_error.h"
#include "vm/variable_registry.h"

namespace {

void Free(void (*step)()) {
  if (step) Runner_Guarded(step);
}

// `-game "<path>"`, and ` -exit "<exit>"` when there is one. The buffer is at least the
// usual 4096 bytes and always long enough for both paths.
void ReplaceCommandLine(const char* path, const char* exitPath) {
  std::string line = std::string("-game \"") + path + "\"";
  if (exitPath) line += std::string(" -exit \"") + exitPath + "\"";
  const size_t size = line.size() + 1 > 4096 ? line.size() + 1 : 4096;
  KV_FREE(g_CommandLineUtf8);
  g_CommandLineUtf8 = static_cast<char*>(KV_ALLOC_ZERO(uint32_t(size)));
  memcpy(g_CommandLineUtf8, line.c_str(), line.size() + 1);
}

// Requests still waiting and a queued saved game hold buffers and maps: they go first,
// so that a relaunched game starts with an empty request list and no queued load.
void FreeBuffersAndRequests() {
  Async_FreeAll();
  GameSave_Reset();
  Buffer_FreeAll();
}

// The run's tables: the carry list, then the two cached instance lists.
void FreeRunTables() {
  Run_FreeRunTables();
  InstanceSnapshot_Free();
}

}  // namespace

void Runner_ShutdownInput() {
  Runner_Guarded([] {
    Call(g_RunnerSlots.IO_Shutdown);
    Call(g_RunnerSlots.Profiler_Finish);
  });
}

void Runner_FreeAll() {
  const RunnerFreeSteps& f = g_RunnerFreeSteps;
  Free(f.Gestures);
  Free(f.PlatformFinalise);
  Free(f.Sockets);
  Free(f.Steam);
  Free(f.SequenceObjects);
  Runner_Guarded(HighScore_Free);
  Code_Constant_FreeAll();
  Code_Function_FreeAll();
  VMDebugInfo_FreeLineTables();
  Free(f.ValueLayerHook);
  Code_Variable_ClearCodeLocals();
  Code_Variable_Shutdown();
  Runner_Guarded(MPGrid_FreeAll);
  Free(f.Rooms);
  // The paths are the game's too: nothing else frees them before the process ends.
  Runner_Guarded(Path_Free);
  Free(f.ObjectModelHash);
  Runner_Guarded(FreeRunTables);
  Runner_FreeRunTable();
  Free(f.EventObjectLists);
  Free(f.Objects);
  Free(f.ObjectClasses);
  Free(f.ParticleSystems);
  Free(f.Sprites);
  Support_Shutdown();
  Free(f.VertexFormats);
  Free(f.DebugOverlay);
  Free(f.Backgrounds);
  Free(f.Textures);
  Runner_Guarded(Script_Free);
  Variable_BuiltIn_FreeAll();
  Free(f.Fonts);
  Free(f.TextDrawing);
  Free(f.DirectInput);
  Runner_Guarded(File_CloseAll);
  Free(f.Sequences);
  Free(f.Audio);
  Free(f.GameData);
  GameData_FreeGameFileImage();
  GameData_SetCompiledCode(nullptr);
  Free(f.Profiler);
  Free(f.GraphicsDevice);
  Free(f.GameWindow);
  Free(f.CollectorDeferredFrees);
  Runner_Guarded(FreeBuffersAndRequests);
  Runner_Guarded(GC_Shutdown);
  Runner_Guarded(Ds_FreeAll);
  if (!g_OptionHeadless) Free(f.CollectAll);
  Runner_Guarded(GC_Reset);
}

void Runner_ChangeGame() {
  if (g_PendingGamePath) {
    ReplaceCommandLine(g_PendingGamePath, g_PendingExitPath);
    printf("%s\n", g_CommandLineUtf8);
    g_RelaunchRequested = true;
    CmdLine_SetString(&g_PendingGamePath, nullptr);
    CmdLine_SetString(&g_PendingExitPath, nullptr);
    Platform_ResetSavePrefix();
  } else if (g_ExitGamePath) {
    g_Aborting = 0;
    ReplaceCommandLine(g_ExitGamePath, nullptr);
    g_SaveAreaFlag = false;
    g_RelaunchRequested = true;
    CmdLine_SetString(&g_ExitGamePath, nullptr);
    Platform_ResetSavePrefix();
    g_GameHeader.gameName.clear();
  }
}
