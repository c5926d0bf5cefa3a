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

namespace philtrone::var {
namespace {
kvc::Var antidote("antidote"), antidote_needed("antidote_needed"), hover_yes("hover_yes"),
    hover_no("hover_no"), reply("reply"), timer_pause("timer_pause"),
    antidode_ready("antidode_ready");
}  // namespace
}  // namespace philtrone::var

namespace philtrone::fn {
namespace {
kvc::Builtin instance_destroy("instance_destroy"), instance_exists("instance_exists"),
    mouse_check_button_released("mouse_check_button_released"), draw_sprite("draw_sprite"),
    draw_set_alpha("draw_set_alpha"), draw_set_colour("draw_set_colour"),
    draw_rectangle("draw_rectangle");
}  // namespace
}  // namespace philtrone::fn

namespace {

// left < v < right, every bound strict.
bool Between(const kvc::Value& left, const kvc::Value& v, const kvc::Value& right) {
  return left < v && v < right;
}

// Both GUI stages draw the same; only the backdrop's alpha differs.
void DrawPopup(CInstance* self, CInstance* other, double backdropAlpha) {
  kvc::Self me(self, other);
  me(fn::draw_set_alpha, backdropAlpha);
  me(fn::draw_set_colour, 0.0);  // c_black
  me(fn::draw_rectangle, 0.0, 0.0, me.Global(var::screen_w), me.Global(var::screen_h), 0.0);
  me(fn::draw_set_alpha, 1.0);

  const bool answered = bool(me[var::reply]);
  double frame = 1;
  if (answered)
    frame = 0;
  else if (me[var::hover_yes])
    frame = 2;
  else if (me[var::hover_no])
    frame = 3;
  const kvc::Value x = me[var::x], y = me[var::y];
  me(fn::draw_sprite, 0.0, frame, x, y);

  const char* text =
      "[fa_center]You've brewed an [c_teal]ANTIDOTE[/color]!\n[fa_center]Do you "
      "want to drink it?";
  if (answered)
    text = me[var::antidote] == me[var::antidote_needed]
               ? "[fa_center]That was the correct antidote! You're safe!"
               : "[fa_center]That... was the wrong antidote. Huh oh...";
  DrawRichText(self, other, RValue(text), x, y);
}

}  // namespace

RValue& kvl_Object_o_Popup_Create_0(CInstance* self, CInstance* other, RValue& result, int,
                                    RValue**) {
  kvc::Frame frame("kvl_Object_o_Popup_Create_0", self, result);
  kvc::Self me(self, other);
  for (const kvc::Var* v :
       {&var::antidote, &var::antidote_needed, &var::hover_yes, &var::hover_no, &var::reply})
    me[*v] = 0.0;
  return result;
}

RValue& kvl_Object_o_Popup_Destroy_0(CInstance* self, CInstance* other, RValue& result, int,
                                     RValue**) {
  kvc::Frame frame("kvl_Object_o_Popup_Destroy_0", self, result);
  kvc::Self me(self, other);
  for (kvc::With w(self, other, RValue(double(kBrewManager))); w.Next();)
    me[var::antidode_ready] = kNoone;  // self is each manager in turn
  return result;
}

RValue& kvl_Object_o_Popup_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                  RValue**) {
  kvc::Frame frame("kvl_Object_o_Popup_Step_0", self, result);
  kvc::Self me(self, other);
  me[var::hover_yes] = 0.0;
  me[var::hover_no] = 0.0;
  const kvc::Value mx = me.Global(var::mouse_x);
  const kvc::Value my = me.Global(var::mouse_y);
  const kvc::Value x = me[var::x], y = me[var::y];
  const bool row = Between(y + 24, my, y + 40);
  if (Between(x - 48, mx, x - 16) && row) me[var::hover_yes] = 1.0;
  if (Between(x + 16, mx, x + 48) && row) me[var::hover_no] = 1.0;

  if (!me(fn::mouse_check_button_released, 1.0) || me[var::reply]) return result;
  // No closes the pop-up at once (its destroy event runs inside the call); the step still
  // runs to its end, where yes is not hovered.
  if (me[var::hover_no]) me(fn::instance_destroy);
  if (!me[var::hover_yes]) return result;

  me[var::reply] = 1.0;
  if (me[var::antidote] == me[var::antidote_needed]) {
    for (kvc::With w(self, other, RValue(double(kBrewManager))); w.Next();)
      me[var::timer_pause] = 1.0;
    for (kvc::With w(self, other, RValue(double(kGameover))); w.Next();) me(fn::instance_destroy);
  } else if (!me(fn::instance_exists, double(kGameover))) {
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
