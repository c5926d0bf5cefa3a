// game_save, game_load, game_save_buffer and game_load_buffer: they hand their argument
// to the save and load routines and leave their result untouched. Loads take effect at
// the next frame step.
#include "core/value_convert.h"
#include "run/function_game.h"
#include "run/game_save.h"

namespace {

void F_GameSave(RValue&, CInstance*, CInstance*, int, RValue* args) {
  GameSave_SaveFile(VXGetString(args, 0));
}

void F_GameLoad(RValue&, CInstance*, CInstance*, int, RValue* args) {
  GameSave_LoadFile(VXGetString(args, 0));
}

void F_GameSaveBuffer(RValue&, CInstance*, CInstance*, int, RValue* args) {
  GameSave_SaveBuffer(VXGetInt32(args, 0));
}

void F_GameLoadBuffer(RValue&, CInstance*, CInstance*, int, RValue* args) {
  GameSave_QueueLoadBuffer(VXGetInt32(args, 0));
}

constexpr GameFunctionEntry kGameSaveFunctions[] = {
    {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
};

}  // namespace

void GameSave_ProvideGameFunctions() {
  FunctionGame_Provide(kGameSaveFunctions,
                       int32_t(sizeof(kGameSaveFunctions) / sizeof(kGameSaveFunctions[0])));
}
