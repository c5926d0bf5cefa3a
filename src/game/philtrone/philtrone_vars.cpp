// The variables and callees the game's compiled scripts name.
#include "game/philtrone/philtrone_vars.h"

namespace philtrone {

namespace var {
kvc::Var debug("debug"), screen_w("screen_w"), screen_h("screen_h"), game_paused("game_paused"),
    tilesize("tilesize"), cauldron_w("cauldron_w"), cauldron_h("cauldron_h"),
    gl_counter("gl_counter");
// These hold names, not coordinates: me[var::y] reads or writes y on the instance that is self at
// that moment.
kvc::Var mouse_x("mouse_x"), mouse_y("mouse_y"), x("x"), y("y");
kvc::Var tmp("tmp"), txt("txt"), camera_zoom_otarget("camera_zoom_otarget"),
    cauldron_x("cauldron_x"), cauldron_y("cauldron_y"), display_x("display_x"),
    display_y("display_y"), moving("moving"), i("i"), j("j"), jj("jj"), k("k");
}  // namespace var

namespace fn {
// fn::string is the built-in that turns a value into text, not std::string. The definitions must
// match the extern declarations in philtrone_vars.h, which scripts in other files use.
kvc::Builtin instance_create_depth("instance_create_depth"), string("string"),
    event_user("event_user"), irandom("irandom"), ds_grid_get("ds_grid_get"),
    ds_grid_set("ds_grid_set");
}  // namespace fn

}  // namespace philtrone
