// o_Debug_Manager: the developer keys, read every step whatever the debug flag holds, and
// the status overlay in the top right corner of the GUI, drawn only while debug is on.
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace philtrone::var {
namespace {
kvc::Var version_release("version_release"), game_speed("game_speed"), debug_more("debug_more"),
    fps("fps"), fps_real("fps_real");
}  // namespace
}  // namespace philtrone::var

namespace philtrone::fn {
namespace {
kvc::Builtin keyboard_check_pressed("keyboard_check_pressed"), room_goto("room_goto"), min("min"),
    max("max"), round("round"), draw_set_font("draw_set_font"), draw_set_halign("draw_set_halign"),
    draw_set_colour("draw_set_colour"), draw_text("draw_text");
}  // namespace
}  // namespace philtrone::fn

namespace {

// Key codes and colours as the game names them.
constexpr double kVkEscape = 27, kVkHome = 36, kVkEnd = 35, kVkPageUp = 33, kVkPageDown = 34,
                 kVkAdd = 107, kVkSubtract = 109, kVkF12 = 123;
constexpr double kLime = 65280, kDarkGrey = 4210752, kRed = 255;
constexpr double kAlignRight = 2;
constexpr double kTitleRoom = 3;

bool Pressed(const kvc::Self& me, double key) {
  return bool(me(fn::keyboard_check_pressed, key));
}

// Every display manager performs a user event, as `with` runs it.
void DisplayManagerEvent(CInstance* self, CInstance* other, double event) {
  kvc::Self me(self, other);
  for (kvc::With w(self, other, RValue(double(kDisplayManager))); w.Next();)
    me(fn::event_user, event);
}
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Debug_Manager)

RValue& kvl_Object_o_Debug_Manager_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                          RValue**) {
  kvc::Frame frame("kvl_Object_o_Debug_Manager_Step_0", self, result);
  kvc::Self me(self, other);
  if (me.Global(var::version_release)) me.Global(var::debug) = 0.0;
  if (Pressed(me, kVkEscape)) me(fn::room_goto, kTitleRoom);
  if (Pressed(me, kVkHome))
    me.Global(var::game_speed) = me(fn::min, me.Global(var::game_speed) + 0.1, 2.0);
  if (Pressed(me, kVkEnd))
    me.Global(var::game_speed) = me(fn::max, me.Global(var::game_speed) - 0.1, 0.1);
  if (Pressed(me, kVkPageUp)) me.Script(kvl_Script_zoom_camera, 1.0, double(kGameManager));
  if (Pressed(me, kVkPageDown)) me.Script(kvl_Script_zoom_camera, 0.0, double(kGameManager));
  if (Pressed(me, kVkAdd)) DisplayManagerEvent(self, other, 2);
  if (Pressed(me, kVkSubtract)) DisplayManagerEvent(self, other, 3);
  if (Pressed(me, kVkF12)) me.Global(var::debug_more) = me.Global(var::debug_more) ? 0.0 : 1.0;
  return result;
}

// The overlay: frame rates, the pause state, the speed and the extra-debug mark, one line
// every 8 pixels from y 8, each ending 8 pixels left of the design's right edge.
RValue& kvl_Object_o_Debug_Manager_Draw_64(CInstance* self, CInstance* other, RValue& result, int,
                                           RValue**) {
  kvc::Frame frame("kvl_Object_o_Debug_Manager_Draw_64", self, result);
  kvc::Self me(self, other);
  if (!me.Global(var::debug)) return result;
  me(fn::draw_set_font, 0.0);
  me(fn::draw_set_halign, kAlignRight);
  me(fn::draw_set_colour, kLime);
  const kvc::Value right = me.Global(var::screen_w) - 8;
  double y = 8;
  auto line = [&](const kvc::Value& text) {
    me(fn::draw_text, right, y, text);
    y += 8;
  };
  line(me(fn::string, me[var::fps]) + "  FPS");
  line(me(fn::string, me[var::fps_real]) + " rFPS");
  me(fn::draw_set_colour, me.Global(var::game_paused) ? kLime : kDarkGrey);
  line("PAUSED");
  me(fn::draw_set_colour, kLime);
  line(me(fn::string, me(fn::round, me.Global(var::game_speed) * 100)) + "% Speed");
  if (me.Global(var::debug_more)) {
    me(fn::draw_set_colour, kRed);
    line("MORE DEBUG");
  }
  return result;
}
