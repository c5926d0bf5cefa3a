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
  if (!kvc::Truth(kvc::Call(g_keyReleased, self, other, kVkSpace))) return result;
  if (!kvc::Truth(kvc::Call(g_instanceExists, self, other, double(kGameManager))))
    kvc::Call(fn::instance_create_depth, self, other, 0.0, 0.0, 0.0, double(kGameManager));
  kvc::Call(g_roomGoto, self, other, kBrewRoom);
  return result;
}

RValue& kvl_Object_o_Titlescreen_Draw_0(CInstance* self, CInstance* other, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_Titlescreen_Draw_0", self, result);
  const RValue sw = kvc::Get(kvc::Global(), g_screenW);
  const RValue sh = kvc::Get(kvc::Global(), var::screen_h);
  kvc::Call(g_setColour, self, other, kWhite);
  kvc::Call(g_setFont, self, other, 0.0);
  kvc::Call(g_setHalign, self, other, kAlignCentre);
  kvc::Call(g_drawText, self, other, sw / 2.0, sh / 4.0, RValue("PHILTRONE"));
  kvc::Call(g_drawText, self, other, sw / 2.0, sh / 2.0 + 16, RValue("Press space to start"));
  kvc::Call(g_drawText, self, other, sw / 2.0, sh / 2.0 + 32,
            RValue("This game is played exclusively with a [Mouse]"));
  kvc::Call(g_setHalign, self, other, kAlignLeft);
  kvc::Call(g_drawText, self, other, 8.0, sh - 12, RValue("Rich text by Inkstand"));
  kvc::Call(g_setFont, self, other, 0.0);
  return result;
}
