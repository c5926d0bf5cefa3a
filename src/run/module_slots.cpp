// Fills the slots that lower modules declare with run's routines at start-up.
#include "run/module_slots.h"

#include "assets/object.h"
#include "assets/resource_builtins.h"
#include "assets/room.h"
#include "assets/room_table.h"
#include "assets/script.h"
#include "assets/timeline.h"
#include "core/func_math.h"
#include "core/hook.h"
#include "data/buffer_table.h"
#include "data/ds_builtins.h"
#include "data/ds_tables.h"
#include "data/file_builtins.h"
#include "data/file_params.h"
#include "data/highscore.h"
#include "data/ini_file.h"
#include "data/save_area.h"
#include "run/async_events.h"
#include "run/collision_queries.h"
#include "run/command_line.h"
#include "run/frame_hooks.h"
#include "run/frame_step.h"
#include "run/function_game.h"
#include "run/function_misc.h"
#include "run/game_flow.h"
#include "run/game_save.h"
#include "run/global_variables.h"
#include "run/instance_commands.h"
#include "run/instance_lists.h"
#include "run/instance_snapshots.h"
#include "run/instance_variables.h"
#include "run/main_loop.h"
#include "run/misc_builtins.h"
#include "run/motion_planning.h"
#include "run/platform_paths.h"
#include "run/rtree.h"
#include "run/runner_slots.h"
#include "vm/compiled.h"
#include "vm/gc.h"
#include "vm/gc_hooks.h"
#include "vm/instance.h"
#include "vm/object_base.h"

namespace {

// The frame step's stage has no use for the answer.
void ApplyQueuedGame() {
  GameSave_ApplyQueued();
}
// A saved game reaches the debugger link and the window through the frame's hooks,
// which their modules fill later.
void SaveGameDebugLine(int32_t kind, const char* line) {
  Call(g_FrameHooks.DebugOutputLine, kind, line);
}
void SaveGameSizeWindow() {
  if (g_RunRoom) Call(g_FrameHooks.SizeWindowForRoom, g_RunRoom);
}

// Rooms hold their instances as collector roots once the collector has its root set.
bool CollectorHasRoots() {
  return RootContainer != nullptr;
}
void AddInstanceRoot(CInstance* i) {
  GC_AddRootObject(i);
}
void RemoveInstanceRoot(CInstance* i) {
  GC_RemoveRootObject(i);
}

}  // namespace

void Runner_FillModuleSlots() {
  Collision_ProvideGameFunctions();
  MainLoop_ProvideGameFunctions();
  Collision_RegisterHooks();
  GameSave_ProvideGameFunctions();
  Commands_ProvideGameFunctions();
  // Asset tables read their chunks once the loader walks the file.
  Assets_Register();
  Instance_RegisterHooks();
  // Buffer save/load requests join the request list; shutdown resets async_load.
  Async_RegisterHooks();

  Fill(g_KVLRegistrars.Game, Function_Game);
  Fill(g_KVLRegistrars.Math, Function_Math_Init);
  Fill(g_KVLRegistrars.File, InitFileFunctions);
  Fill(g_KVLRegistrars.Resource, Resource_InitFunctions);
  Fill(g_KVLRegistrars.Misc, Function_Misc);
  Fill(g_KVLRegistrars.DS, DS_RegisterFunctions);
  Fill(g_KVLRegistrars.Buffers, Buffer_RegisterFunctions);

  Fill(g_RunnerSlots.OptionsIni_Apply, CmdLine_ApplyOptionsDefaults);

  // The main loop: game start, the frame tick, the end of the game.
  GameFlow_RegisterHooks();
  Fill(g_RoomHooks.CollectorOn, CollectorHasRoots);
  Fill(g_RoomHooks.AddRoot, AddInstanceRoot);
  Fill(g_RoomHooks.RemoveRoot, RemoveInstanceRoot);
  Fill(g_RunnerSlots.Run_Start, Run_Start);
  Fill(g_RunnerFreeSteps.Rooms, Room_FreeAll);
  // The frame step's queued game load and asynchronous stage; request -300's load.
  Fill(g_FrameHooks.GameSaveApplyQueued, ApplyQueuedGame);
  Fill(g_FrameHooks.GameSaveLoadFile, GameSave_LoadFile);
  Fill(g_FrameHooks.AsyncProcessRequests, Async_ProcessRequests);
  Fill(g_GameSaveHooks.DebugOutputLine, SaveGameDebugLine);
  Fill(g_GameSaveHooks.ResizeWindowForRoom, SaveGameSizeWindow);

  // The file layer resolves names against the roots the start-up keeps.
  SaveArea_RootHooks.bundleDirectory = Platform_GetGameDirectory;
  SaveArea_RootHooks.saveDirectory = Platform_GetSaveDirectory;
  File_ParameterHooks = {ParameterList_Count, ParameterList_Get};

  Fill(g_FrameHooks.MarkInstanceSnapshotsStale, InstanceSnapshot_MarkStale);
  Fill(g_ResourceCountHooks.mpGrids, MPGrid_CountUsed);
  Fill(g_RunnerFreeSteps.CollectAll, GC_CollectAll);
  Fill(g_RunnerSlots.ObjectModel_Release, VXObject_DeleteRecycled);
  // Objects cached across calls go with the run's roots, so the next run makes its own.
  Fill(
      g_RunnerSlots.ObjectModel_ClearRoots, +[] {
        Method_ForgetPrototype();
        kvc::ForgetLiteralPrototypes();
        InstancePrototype = nullptr;
      });
}
