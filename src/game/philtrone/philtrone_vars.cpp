#include "game/philtrone/philtrone_vars.h"

namespace philtrone {

namespace var {
kvc::Var debug("debug"), screen_h("screen_h"), game_paused("game_paused"), tilesize("tilesize");
kvc::Var mouse_x("mouse_x"), mouse_y("mouse_y"), y("y");
kvc::Var tmp("tmp"), txt("txt"), camera_zoom_otarget("camera_zoom_otarget");
}  // namespace var

namespace fn {
kvc::Builtin instance_create_depth("instance_create_depth"), string("string"),
    event_user("event_user");
}  // namespace fn

}  // namespace philtrone
