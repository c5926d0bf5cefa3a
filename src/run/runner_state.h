// The process-wide state of the entry point and the runner globals that the built-in
// variables read.
#pragma once
#include <cstdint>

extern uint64_t g_MainThreadId;  // the thread that entered Runner_Main
extern char* g_CommandLineUtf8;  // memory-manager string
extern char* g_CommandLineCopy;
extern bool g_RelaunchRequested;
extern int32_t g_ExitCode;  // returned by Runner_Main
extern uint8_t g_RunState;  // 1 while the game runs
extern uint8_t g_QuitRequested;
constexpr int kInputStateWords = 640;
extern uint32_t g_InputStateBlock[kInputStateWords];
extern int64_t g_RunStartTime;  // seconds since 1970
// A change of game file asked for by the game (nothing sets it yet): the new game and
// the game to return to afterwards (either may be null).
extern char* g_PendingGamePath;
extern char* g_PendingExitPath;
extern bool g_SaveAreaFlag;  // cleared when "-exit" relaunches

// The runner globals.
struct RunnerGlobals {
  uint8_t debuggerPaused;
  int32_t transitionKind;
  double score;
  bool showScore;
  bool scoreFlag2;
  char* captionScore;  // null: no text
  double lives;
  bool showLives;
  char* captionLives;
  double health;
  bool showHealth;
  char* captionHealth;
  int32_t viewCurrent;
  int32_t cursorSprite;
  bool drawEvents;
  int32_t gameId;
  // The application surface.
  int32_t applicationSurface;  // 0xFEEEDEAD: not yet created
  int32_t applicationSurfaceWidth;
  int32_t applicationSurfaceHeight;
  bool applicationSurfaceDraw;
  int32_t surfaceSize2[2];
  int32_t surfaceLast;
};
extern RunnerGlobals g_RunnerGlobals;
constexpr int32_t kApplicationSurfaceNone = int32_t(0xFEEEDEAD);

void Runner_InitGlobals();
void Runner_ResetGlobals();
// Back end of kvl_release_mode.
void Runner_SetReleaseMode(bool on);
extern bool g_ReleaseMode;
