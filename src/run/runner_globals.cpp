// The runner's process-wide globals and their reset between games.
#include <cstring>

#include "assets/game_header.h"
#include "core/hook.h"
#include "core/memory_manager.h"
#include "run/command_line.h"
#include "run/platform_paths.h"
#include "run/runner_slots.h"
#include "run/runner_state.h"
#include "vm/gc_hooks.h"

// Holds the runner's shared state and brings it to known values. Runner_InitGlobals sets the
// starting values, while Runner_ResetGlobals lets go of a game's strings, ids and script objects;
// both put the application surface fields back through one helper.
uint64_t g_MainThreadId = 0;
char* g_CommandLineUtf8 = nullptr;
char* g_CommandLineCopy = nullptr;
bool g_RelaunchRequested = false;
int32_t g_ExitCode = 0;
uint8_t g_RunState = 0;
uint8_t g_QuitRequested = 0;
uint32_t g_InputStateBlock[kInputStateWords];
int64_t g_RunStartTime = 0;
char* g_PendingGamePath = nullptr;
char* g_PendingExitPath = nullptr;
bool g_SaveAreaFlag = false;
RunnerGlobals g_RunnerGlobals;
bool g_ReleaseMode = false;

namespace {

void ResetApplicationSurface() {
  RunnerGlobals& g = g_RunnerGlobals;
  g.applicationSurface = kApplicationSurfaceNone;
  g.applicationSurfaceWidth = -1;
  g.applicationSurfaceHeight = -1;
  g.applicationSurfaceDraw = true;
  g.surfaceSize2[0] = g.surfaceSize2[1] = -1;
  g.surfaceLast = -1;
}

}  // namespace

// Leaves the exit code, command line and pending paths as they are.
void Runner_InitGlobals() {
  g_RunState = 0;
  g_QuitRequested = 0;
  RunnerGlobals& g = g_RunnerGlobals;
  g.debuggerPaused = 0;
  g.transitionKind = 0;
  g.score = 0;
  g.showScore = true;
  g.scoreFlag2 = false;
  CmdLine_SetString(&g.captionScore, nullptr);
  g.lives = -1;
  g.showLives = false;
  CmdLine_SetString(&g.captionLives, nullptr);
  g.health = 100.0;
  g.showHealth = false;
  CmdLine_SetString(&g.captionHealth, "Health: ");
  g.viewCurrent = 0;
  g.cursorSprite = -1;
  g.drawEvents = true;
  g.gameId = 0;
  ResetApplicationSurface();
}

// Score, lives and health values are not touched here, only their captions; Runner_InitGlobals
// sets the values.
void Runner_ResetGlobals() {
  RunnerGlobals& g = g_RunnerGlobals;
  CmdLine_SetString(&g.captionScore, nullptr);
  CmdLine_SetString(&g.captionLives, nullptr);
  CmdLine_SetString(&g.captionHealth, nullptr);
  CmdLine_SetString(&g_GameFilePath, nullptr);
  Platform_ResetGameDirectory();
  g.gameId = 0;
  g_GameHeader.gameId = 0;
  memset(g_GameHeader.idExtra, 0, sizeof g_GameHeader.idExtra);
  ResetApplicationSurface();
  // The collector finds the old game's objects unreachable once these are gone.
  GlobalObject = nullptr;
  // EnsureGlobalObject in the glue code creates this pair only while GlobalObject is null, so
  // clearing it also lets the next game get new ones.
  RootContainer = nullptr;
  // Order matters: the roots go first, or the collection would still reach the old objects, and
  // the object model is released only after that collection.
  Call(g_RunnerSlots.ObjectModel_ClearRoots);
  Call(g_RunnerFreeSteps.CollectAll);
  Call(g_RunnerSlots.ObjectModel_Release);
}

void Runner_SetReleaseMode(bool on) {
  g_ReleaseMode = on;
  Call(g_RunnerSlots.DataStructures_SetReleaseMode, on);
  Call(g_RunnerSlots.VertexBuffers_SetReleaseMode, on);
}
