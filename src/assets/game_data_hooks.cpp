#include "assets/game_data_hooks.h"

GameDataHooks g_GameDataHooks = {};
