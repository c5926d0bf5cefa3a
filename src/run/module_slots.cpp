#include "run/module_slots.h"

#include "data/buffer_table.h"
#include "data/ds_builtins.h"
#include "data/ds_tables.h"
#include "data/highscore.h"
#include "run/runner_slots.h"

namespace {

template <typename F>
void Fill(F*& slot, F* routine) {
  if (!slot) slot = routine;
}

}  // namespace

void Runner_FillModuleSlots() {
  Fill(g_KVLRegistrars.DS, DS_RegisterFunctions);
  Fill(g_KVLRegistrars.Buffers, Buffer_RegisterFunctions);
  Fill(g_RunnerSlots.HighScore_Clear, HighScore_Clear);
  Fill(g_RunnerFreeSteps.HighScores, HighScore_Free);
  Fill(g_RunnerFreeSteps.Buffers, Buffer_FreeAll);
  Fill(g_RunnerFreeSteps.DataStructures, Ds_FreeAll);
}
