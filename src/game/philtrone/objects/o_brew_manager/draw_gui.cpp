// The brewing manager's draw-GUI event: the stir swirl over the cursor's cell, the book with
// the highlight of an edge that would turn the page, then its two pages. It leaves the
// colour black and the alpha at 1.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

using namespace philtrone::brew;

namespace {

constexpr double kWhite = 16777215, kBlack = 0;

kvc::Builtin g_sprite("draw_sprite"), g_setColour("draw_set_colour"),
    g_setAlpha("draw_set_alpha"), g_rectangle("draw_rectangle");

void Highlight(CInstance* self, CInstance* other, const RValue& x1, const RValue& y1,
               const RValue& x2, const RValue& y2) {
  kvc::Call(g_setColour, self, other, kWhite);
  kvc::Call(g_setAlpha, self, other, 0.25);
  kvc::Call(g_rectangle, self, other, x1, y1, x2, y2, 0.0);
}

}  // namespace

RValue& kvl_Object_o_BrewManager_Draw_64(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Object_o_BrewManager_Draw_64", self, result);
  // The swirl runs only while the cursor is on the cauldron; off it, it freezes.
  if (kvc::Less(RValue(-1), Val(self, var::cauldron_cursor_xx)) &&
      kvc::Less(RValue(-1), Val(self, var::cauldron_cursor_yy))) {
    if (kvc::Less(RValue(0), Val(self, var::cauldron_stir_anim)))
      Let(self, var::cauldron_stir_anim, Val(self, var::cauldron_stir_anim) + 0.5);
    if (!kvc::Less(Val(self, var::cauldron_stir_anim), RValue(6)))
      Let(self, var::cauldron_stir_anim, 0.0);
    kvc::Call(g_sprite, self, other, 26.0,
              kvc::Call(fn::floor, self, other, Val(self, var::cauldron_stir_anim)),
              Val(self, gv::cauldron_x) + Val(self, var::cauldron_cursor_xx) * Tile(),
              Val(self, gv::cauldron_y) + Val(self, var::cauldron_cursor_yy) * Tile());
  }

  const RValue bx = Val(self, var::book_x), by = Val(self, var::book_y);
  const RValue bw = Val(self, var::book_w), bh = Val(self, var::book_h);
  const RValue page = Val(self, var::book_page);
  kvc::Call(g_sprite, self, other, 15.0, 0.0, bx, by);
  // An edge lights up only where a click would turn the page.
  if (Is(self, var::book_turn_left) && kvc::Less(RValue(2), page))
    Highlight(self, other, bx, by, bx + Tile(), by + bh);
  if (Is(self, var::book_turn_right) && kvc::Less(page, Val(self, var::book_page_max) - 1))
    Highlight(self, other, bx + bw - Tile(), by, bx + bw, by + bh);
  kvc::Call(g_setColour, self, other, kBlack);
  kvc::Call(g_setAlpha, self, other, 1.0);

  kvc::CallDirect(kvl_Script_book_draw_page, self, other, bx + Tile(), by + Tile(), page);
  kvc::CallDirect(kvl_Script_book_draw_page, self, other, bx + bw / 2.0 + Tile() - 8, by + Tile(),
                  page + 1);
  return result;
}
