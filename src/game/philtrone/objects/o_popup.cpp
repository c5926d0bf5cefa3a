// o_Popup, the question after an antidote has been brewed: drink it, yes or no. No closes
// it; yes drinks it, and the pop-up then stays with the verdict: the right antidote pauses
// the brew timer and cancels a game-over under way, a wrong one starts the game-over. It
// draws itself twice per frame, in the draw-GUI and draw-GUI-end stages, each time over a
// black backdrop, so the room under it keeps an eighth of its brightness.
#include <initializer_list>

#include "game/philtrone/objects/object_events.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/philtrone/rich_text.h"
#include "game/program_code.h"

using namespace philtrone;

namespace {

kvc::Var g_screenW("screen_w"), g_antidote("antidote"), g_antidoteNeeded("antidote_needed"),
    g_hoverYes("hover_yes"), g_hoverNo("hover_no"), g_reply("reply"), g_timerPause("timer_pause"),
    g_antidodeReady("antidode_ready");
kvc::Builtin g_instanceDestroy("instance_destroy"), g_instanceExists("instance_exists"),
    g_released("mouse_check_button_released"), g_drawSprite("draw_sprite"),
    g_setAlpha("draw_set_alpha"), g_setColour("draw_set_colour"), g_rectangle("draw_rectangle");

// left < v < right, every bound strict.
bool Between(const RValue& left, const RValue& v, const RValue& right) {
  return kvc::Less(left, v) && kvc::Less(v, right);
}

// Both GUI stages draw the same; only the backdrop's alpha differs.
void DrawPopup(CInstance* self, CInstance* other, double backdropAlpha) {
  kvc::Self me(self, other);
  me(g_setAlpha, backdropAlpha);
  me(g_setColour, 0.0);  // c_black
  me(g_rectangle, 0.0, 0.0, me.Global(g_screenW), me.Global(var::screen_h), 0.0);
  me(g_setAlpha, 1.0);

  const bool answered = bool(me[g_reply]);
  double frame = 1;
  if (answered)
    frame = 0;
  else if (me[g_hoverYes])
    frame = 2;
  else if (me[g_hoverNo])
    frame = 3;
  const RValue x = me[var::x], y = me[var::y];
  me(g_drawSprite, 0.0, frame, x, y);

  const char* text =
      "[fa_center]You've brewed an [c_teal]ANTIDOTE[/color]!\n[fa_center]Do you "
      "want to drink it?";
  if (answered)
    text = me[g_antidote] == me[g_antidoteNeeded]
               ? "[fa_center]That was the correct antidote! You're safe!"
               : "[fa_center]That... was the wrong antidote. Huh oh...";
  DrawRichText(self, other, RValue(text), x, y);
}

}  // namespace

RValue& kvl_Object_o_Popup_Create_0(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Popup_Create_0", self, result);
  for (const kvc::Var* v : {&g_antidote, &g_antidoteNeeded, &g_hoverYes, &g_hoverNo, &g_reply})
    kvc::Set(self, *v, 0.0);
  return result;
}

RValue& kvl_Object_o_Popup_Destroy_0(CInstance* self, CInstance* other, RValue& result, int,
                                     RValue**) {
  kvc::Frame frame("kvl_Object_o_Popup_Destroy_0", self, result);
  kvc::Self me(self, other);
  for (kvc::With w(self, other, RValue(double(kBrewManager))); w.Next();)
    me[g_antidodeReady] = kNoone;  // self is each manager in turn
  return result;
}

RValue& kvl_Object_o_Popup_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                  RValue**) {
  kvc::Frame frame("kvl_Object_o_Popup_Step_0", self, result);
  kvc::Self me(self, other);
  me[g_hoverYes] = 0.0;
  me[g_hoverNo] = 0.0;
  const RValue mx = me.Global(var::mouse_x);
  const RValue my = me.Global(var::mouse_y);
  const RValue x = me[var::x], y = me[var::y];
  const bool row = Between(y + 24, my, y + 40);
  if (Between(x - 48, mx, x - 16) && row) me[g_hoverYes] = 1.0;
  if (Between(x + 16, mx, x + 48) && row) me[g_hoverNo] = 1.0;

  if (!me(g_released, 1.0) || me[g_reply]) return result;
  // No closes the pop-up at once (its destroy event runs inside the call); the step still
  // runs to its end, where yes is not hovered.
  if (me[g_hoverNo]) me(g_instanceDestroy);
  if (!me[g_hoverYes]) return result;

  me[g_reply] = 1.0;
  if (me[g_antidote] == me[g_antidoteNeeded]) {
    for (kvc::With w(self, other, RValue(double(kBrewManager))); w.Next();) me[g_timerPause] = 1.0;
    for (kvc::With w(self, other, RValue(double(kGameover))); w.Next();) me(g_instanceDestroy);
  } else if (!me(g_instanceExists, double(kGameover))) {
    me(fn::instance_create_depth, 0.0, 0.0, -199.0, double(kGameover));
  }
  return result;
}

// The draw event is there, and empty, so that the runner does not draw the sprite in the
// room: the pop-up only draws in the GUI stages.
RValue& kvl_Object_o_Popup_Draw_0(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_Object_o_Popup_Draw_0", self, result);
  return result;
}

RValue& kvl_Object_o_Popup_Draw_64(CInstance* self, CInstance* other, RValue& result, int,
                                   RValue**) {
  kvc::Frame frame("kvl_Object_o_Popup_Draw_64", self, result);
  DrawPopup(self, other, 0.75);
  return result;
}

RValue& kvl_Object_o_Popup_Draw_75(CInstance* self, CInstance* other, RValue& result, int,
                                   RValue**) {
  kvc::Frame frame("kvl_Object_o_Popup_Draw_75", self, result);
  DrawPopup(self, other, 0.5);
  return result;
}

PHILTRONE_OBJECT_PRE_CREATE(o_Popup)
