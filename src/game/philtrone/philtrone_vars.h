// The variables and callees the game's compiled scripts name, resolved once at load: the
// game's globals, the built-in variables it reads and the built-ins it calls.
#pragma once
#include "vm/compiled.h"

namespace philtrone {

// Objects of the game by index.
enum Object : int32_t {
  kPopup = 0,
  kSplashscreen = 1,
  kSpeech = 2,
  kBrewManager = 3,
  kBrewCauldron = 4,
  kDebugManager = 5,
  kBrewDecanter = 6,
  kDisplayManager = 7,
  kBrewTrash = 8,
  kGameover = 9,
  kTitlescreen = 10,
  kGameManager = 11,
  kBrewElement = 12,
  kDebugLog = 13,
  kBrewIngredientPicker = 14,
};

inline constexpr double kNoone = -4;

namespace var {
// Globals.
extern kvc::Var debug, screen_w, screen_h, game_paused, tilesize, cauldron_w, cauldron_h,
    gl_counter;
// Built-in variables.
extern kvc::Var mouse_x, mouse_y, x, y;
// Variables of the game's objects, and the loop counters the scripts keep on their caller.
extern kvc::Var tmp, txt, camera_zoom_otarget, cauldron_x, cauldron_y, display_x, display_y, moving,
    i, j, jj, k;
}  // namespace var

namespace fn {
extern kvc::Builtin instance_create_depth, string, event_user, irandom, ds_grid_get, ds_grid_set;
}  // namespace fn

}  // namespace philtrone
