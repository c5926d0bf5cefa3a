// Fuzz target of saved-game loading: the check pass that a load runs over the whole
// stream before it replaces anything, over an arbitrary stream; and the round trip of
// the runner-globals section: taken and written again, it reads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "data/buffer.h"
#include "run/game_save.h"
#include "run/game_save_internal.h"
#include "vm/globals_save.h"
#include "vm/variable_registry.h"

namespace {

struct Silent : tagIConsole {
  void Output(const char*, ...) override {}
} g_silent;

bool Same(const SavedRunnerGlobals& a, const SavedRunnerGlobals& b) {
  return a.gameId == b.gameId && a.room == b.room && a.roomChangeRequest == b.roomChangeRequest &&
         a.transitionKind == b.transitionKind && a.score == b.score && a.showScore == b.showScore &&
         a.scoreFlag2 == b.scoreFlag2 && a.captionScore == b.captionScore && a.lives == b.lives &&
         a.showLives == b.showLives && a.captionLives == b.captionLives &&
         memcmp(&a.health, &b.health, sizeof a.health) == 0 && a.showHealth == b.showHealth &&
         a.captionHealth == b.captionHealth && a.cursorSprite == b.cursorSprite &&
         a.stepCounter == b.stepCounter && a.drawEvents == b.drawEvents;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugConsole = OutputConsole = TraceConsole = &g_silent;
  if (size > 1 << 20) return 0;
  // An exact-size copy, so that any read past the stream is caught.
  auto* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size > 0) memcpy(copy, data, size);
  IBuffer in;
  in.WrapMemory(copy, int32_t(size), buffer_fixed, 1, false);
  SavedRunnerGlobals runner;
  if (GameSave_ReadRunnerGlobals(&in, &runner)) {
    // A global count other than the game's is a runtime error (the format changed),
    // which the load raises before it reads on; the walk stops there.
    int32_t globalCount = -1;
    if (in.Remaining() >= 4) memcpy(&globalCount, in.data + in.cursor, 4);
    SavedGlobals globals;
    if (globalCount == Code_Variable_GetGlobalCount() && Variable_ReadSavedGlobals(&in, &globals) &&
        GameSave_CheckCameras(&in) && GameSave_CheckRooms(&in))
      GameSave_CheckVirtualKeys(&in);
    GameSave_ApplyRunnerGlobals(runner);
    IBuffer out(16, buffer_grow, 1);
    GameSave_WriteRunnerGlobals(&out);
    out.Seek(int64_t(0));
    SavedRunnerGlobals back;
    if (!GameSave_ReadRunnerGlobals(&out, &back) || !Same(runner, back)) abort();
  }
  in.Release();
  free(copy);
  return 0;
}
