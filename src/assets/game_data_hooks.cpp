// The loader's hook table into the modules that come after it.
#include "assets/game_data_hooks.h"

GameDataHooks g_GameDataHooks = {};
