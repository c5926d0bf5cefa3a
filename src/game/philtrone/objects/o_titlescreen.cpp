// o_Titlescreen: the game's name, the prompt and the credit line; releasing space makes
// sure one game manager exists and opens the brewing room. o_Game_Manager has no
// behaviour of its own: it is the persistent instance the camera zoom aims at.
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace philtrone::fn {
namespace {
kvc::Builtin keyboard_check_released("keyboard_check_released"), instance_exists("instance_exists"),
    room_goto("room_goto"), draw_set_colour("draw_set_colour"), draw_set_font("draw_set_font"),
    draw_set_halign("draw_set_halign"), draw_text("draw_text");
}  // namespace
}  // namespace philtrone::fn

namespace {

constexpr double kVkSpace = 32, kWhite = 16777215, kAlignLeft = 0, kAlignCentre = 1;
constexpr double kBrewRoom = 1;
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Titlescreen)
PHILTRONE_OBJECT_PRE_CREATE(o_Game_Manager)

RValue& kvl_Object_o_Titlescreen_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_Titlescreen_Step_0", self, result);
  kvc::Self me(self, other);
  if (!me(fn::keyboard_check_released, kVkSpace)) return result;
  if (!me(fn::instance_exists, double(kGameManager)))
    me(fn::instance_create_depth, 0.0, 0.0, 0.0, double(kGameManager));
  me(fn::room_goto, kBrewRoom);
  return result;
}

RValue& kvl_Object_o_Titlescreen_Draw_0(CInstance* self, CInstance* other, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_Titlescreen_Draw_0", self, result);
  kvc::Self me(self, other);
  const kvc::Value sw = me.Global(var::screen_w);
  const kvc::Value sh = me.Global(var::screen_h);
  me(fn::draw_set_colour, kWhite);
  me(fn::draw_set_font, 0.0);
  me(fn::draw_set_halign, kAlignCentre);
  me(fn::draw_text, sw / 2.0, sh / 4.0, "PHILTRONE");
  me(fn::draw_text, sw / 2.0, sh / 2.0 + 16, "Press space to start");
  me(fn::draw_text, sw / 2.0, sh / 2.0 + 32, "This game is played exclusively with a [Mouse]");
  me(fn::draw_set_halign, kAlignLeft);
  me(fn::draw_text, 8.0, sh - 12, "Rich text by Inkstand");
  me(fn::draw_set_font, 0.0);
  return result;
}
