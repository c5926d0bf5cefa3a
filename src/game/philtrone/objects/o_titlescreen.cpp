// o_Titlescreen: the game's name, the prompt and the credit line; releasing space makes
// sure one game manager exists and opens the brewing room. o_Game_Manager has no
// behaviour of its own: it is the persistent instance the camera zoom aims at.
#include "core/value_ops.h"
#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace {
kvc::Var g_screenW("screen_w");
kvc::Builtin g_keyReleased("keyboard_check_released"), g_instanceExists("instance_exists"),
    g_roomGoto("room_goto"), g_setColour("draw_set_colour"), g_setFont("draw_set_font"),
    g_setHalign("draw_set_halign"), g_drawText("draw_text");

constexpr double kVkSpace = 32, kWhite = 16777215, kAlignLeft = 0, kAlignCentre = 1;
constexpr double kBrewRoom = 1;
}  // namespace

PHILTRONE_OBJECT_PRE_CREATE(o_Titlescreen)
PHILTRONE_OBJECT_PRE_CREATE(o_Game_Manager)

RValue& kvl_Object_o_Titlescreen_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_Titlescreen_Step_0", self, result);
  kvc::Self me(self, other);
  if (!me(g_keyReleased, kVkSpace)) return result;
  if (!me(g_instanceExists, double(kGameManager)))
    me(fn::instance_create_depth, 0.0, 0.0, 0.0, double(kGameManager));
  me(g_roomGoto, kBrewRoom);
  return result;
}

RValue& kvl_Object_o_Titlescreen_Draw_0(CInstance* self, CInstance* other, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_Titlescreen_Draw_0", self, result);
  kvc::Self me(self, other);
  const RValue sw = me.Global(g_screenW);
  const RValue sh = me.Global(var::screen_h);
  me(g_setColour, kWhite);
  me(g_setFont, 0.0);
  me(g_setHalign, kAlignCentre);
  me(g_drawText, sw / 2.0, sh / 4.0, RValue("PHILTRONE"));
  me(g_drawText, sw / 2.0, sh / 2.0 + 16, RValue("Press space to start"));
  me(g_drawText, sw / 2.0, sh / 2.0 + 32, RValue("This game is played exclusively with a [Mouse]"));
  me(g_setHalign, kAlignLeft);
  me(g_drawText, 8.0, sh - 12, RValue("Rich text by Inkstand"));
  me(g_setFont, 0.0);
  return result;
}
