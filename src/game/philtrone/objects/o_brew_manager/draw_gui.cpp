// The brewing manager's draw-GUI event: the stir swirl over the cursor's cell, the book with
// the highlight of an edge that would turn the page, then its two pages. It leaves the
// colour black and the alpha at 1.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

using namespace philtrone::brew;

namespace philtrone::brew::fn {
namespace {
kvc::Builtin draw_sprite("draw_sprite"), draw_set_colour("draw_set_colour"),
    draw_set_alpha("draw_set_alpha"), draw_rectangle("draw_rectangle");
}  // namespace
}  // namespace philtrone::brew::fn

namespace {

constexpr double kWhite = 16777215, kBlack = 0;

void Highlight(const kvc::Self& me, const RValue& x1, const RValue& y1, const RValue& x2,
               const RValue& y2) {
  me(fn::draw_set_colour, kWhite);
  me(fn::draw_set_alpha, 0.25);
  me(fn::draw_rectangle, x1, y1, x2, y2, 0.0);
}

}  // namespace

RValue& kvl_Object_o_BrewManager_Draw_64(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Object_o_BrewManager_Draw_64", self, result);
  kvc::Self me(self, other);
  // The swirl runs only while the cursor is on the cauldron; off it, it freezes.
  if (-1 < me[var::cauldron_cursor_xx] && -1 < me[var::cauldron_cursor_yy]) {
    if (0 < me[var::cauldron_stir_anim]) me[var::cauldron_stir_anim] += 0.5;
    if (!(me[var::cauldron_stir_anim] < 6)) me[var::cauldron_stir_anim] = 0.0;
    me(fn::draw_sprite, 26.0, me(fn::floor, me[var::cauldron_stir_anim]),
       me[gv::cauldron_x] + me[var::cauldron_cursor_xx] * Tile(),
       me[gv::cauldron_y] + me[var::cauldron_cursor_yy] * Tile());
  }

  const RValue bx = me[var::book_x], by = me[var::book_y];
  const RValue bw = me[var::book_w], bh = me[var::book_h];
  const RValue page = me[var::book_page];
  me(fn::draw_sprite, 15.0, 0.0, bx, by);
  // An edge lights up only where a click would turn the page.
  if (me[var::book_turn_left] && kvc::Less(RValue(2), page))
    Highlight(me, bx, by, bx + Tile(), by + bh);
  if (me[var::book_turn_right] && page < me[var::book_page_max] - 1)
    Highlight(me, bx + bw - Tile(), by, bx + bw, by + bh);
  me(fn::draw_set_colour, kBlack);
  me(fn::draw_set_alpha, 1.0);

  me.Script(kvl_Script_book_draw_page, bx + Tile(), by + Tile(), page);
  me.Script(kvl_Script_book_draw_page, bx + bw / 2.0 + Tile() - 8, by + Tile(), page + 1);
  return result;
}
