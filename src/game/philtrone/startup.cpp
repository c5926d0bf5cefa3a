// The game's start: the first room's creation code, init_game (the random seed, the
// plain-text font, the game's settings, the rich-text font, the two managers that live for
// the whole run and the move to the splash room) and the empty init_enums.
#include "game/philtrone/global_script.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace {

kvc::Builtin randomize("randomize"), draw_set_font("draw_set_font"),
    instance_exists("instance_exists"), room_goto("room_goto");

// The game's settings in the order init_game sets them; every one a real.
struct Setting {
  kvc::Var variable;
  double value;
};
Setting g_settings[] = {
    {kvc::Var("screen_w"), 480},     {kvc::Var("screen_h"), 270},
    {kvc::Var("current_zoom"), 2},   {kvc::Var("max_zoom"), 2},
    {kvc::Var("tilesize"), 32},      {kvc::Var("version_release"), 1},
    {kvc::Var("debug"), 0},          {kvc::Var("debug_more"), 0},
    {kvc::Var("game_speed"), 1},     {kvc::Var("game_paused"), 0},
    {kvc::Var("gl_counter"), 0},     {kvc::Var("cauldron_w"), 4},
    {kvc::Var("cauldron_h"), 4},     {kvc::Var("kCodeOn"), 0},
    {kvc::Var("kCode"), 0},          {kvc::Var("gamepad_axis_h"), 0},
    {kvc::Var("gamepad_axis_v"), 0}, {kvc::Var("gamepad_axis_max"), 3},
    {kvc::Var("audio_master"), 0.5}, {kvc::Var("audio_sound"), 0.5},
    {kvc::Var("audio_music"), 0.5},
};

// One manager of the whole run: made only while none exists, so a second start keeps it.
void CreateOnce(const kvc::Self& me, Object object) {
  if (me(instance_exists, double(object))) return;
  me(fn::instance_create_depth, 0.0, 0.0, 0.0, double(object));
}

}  // namespace

RValue& kvl_Script_init_game(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script_init_game", self, result);
  kvc::Self me(self, other);
  me(randomize);
  me(draw_set_font, 0.0);
  for (const Setting& s : g_settings) me.Global(s.variable) = s.value;
  me.Script(kvl_Script_inkstand_font_add, "f_main");
  CreateOnce(me, kDebugManager);
  CreateOnce(me, kDisplayManager);
  me.Script(kvl_Script_init_enums);
  me(room_goto, 0.0);
  return result;
}

RValue& kvl_Script_init_enums(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Script_init_enums", self, result);
  return result;
}

RValue& kvl_Room_r_init_Create(CInstance* self, CInstance* other, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Room_r_init_Create", self, result);
  kvc::Self me(self, other);
  me.Script(kvl_Script_init_game);
  return result;
}

PHILTRONE_GLOBAL_SCRIPT(init_game)
PHILTRONE_GLOBAL_SCRIPT(init_enums)
