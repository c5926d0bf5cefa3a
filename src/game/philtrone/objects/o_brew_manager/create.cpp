// The brewing manager's create event: the introduction speech first, then every variable
// of the screen with its starting value, in the order the other events expect to find
// them. Items and the hand's origin are 64-bit integers; every other number is a real.
#include <cmath>

#include "core/value_convert.h"
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

using namespace philtrone::brew;

RValue& kvl_Object_o_BrewManager_Create_0(CInstance* self, CInstance* other, RValue& result, int,
                                          RValue**) {
  kvc::Frame frame("kvl_Object_o_BrewManager_Create_0", self, result);
  kvc::Self me(self, other);
  // Code run by the speech box's creation sees none of the variables below.
  OpenSpeech(me, -1.0);

  me[var::tutorial_0] = 0.0;
  me[var::tutorial_1] = 0.0;
  me[var::cursor_x] = me[gv::mouse_x];
  me[var::cursor_y] = me[gv::mouse_y];
  me[var::object_held] = NoItem();
  me[var::object_held_origin] = EmptyHand();
  me[var::object_held_posx] = 0.0;
  me[var::object_held_posy] = 0.0;
  me[var::object_held_offx] = 0.0;
  me[var::object_held_offy] = 0.0;

  me[var::picker_x] = kvc::GetById(kBrewIngredientPicker, gv::x);
  me[var::picker_y] = kvc::GetById(kBrewIngredientPicker, gv::y);
  me[var::picker_posx] = me[var::picker_x];
  me[var::picker_posy] = me[var::picker_y];
  me[var::picker_ingredient] = 0.0;

  me[var::decanter_x] = kvc::GetById(kBrewDecanter, gv::x);
  me[var::decanter_y] = kvc::GetById(kBrewDecanter, gv::y);
  me[var::decanter_ingredient] = NoItem();
  me[var::decanter_posx] = me[var::decanter_x];
  me[var::decanter_posy] = me[var::decanter_y];
  me[var::decanter_list] = kNoone;

  me[var::trash_ingredient] = NoItem();
  me[var::trash_x] = kvc::GetById(kBrewTrash, gv::x);
  me[var::trash_y] = kvc::GetById(kBrewTrash, gv::y);
  me[var::trash_posx] = me[var::trash_x];
  me[var::trash_posy] = me[var::trash_y];

  // The grid's size is the two globals taken as whole numbers.
  const RValue columns = me.Global(gv::cauldron_w), rows = me.Global(gv::cauldron_h);
  me[var::cauldron] =
      me(fn::ds_grid_create, std::trunc(RValue_ToReal(&columns)), std::trunc(RValue_ToReal(&rows)));
  me[gv::cauldron_x] = kvc::GetById(kBrewCauldron, gv::x);
  me[gv::cauldron_y] = kvc::GetById(kBrewCauldron, gv::y);
  // Column by column; the counters stay where the loops leave them.
  for (me[gv::i] = 0.0; me[gv::i] < me.Global(gv::cauldron_w); me[gv::i] += 1)
    for (me[gv::j] = 0.0; me[gv::j] < me.Global(gv::cauldron_h); me[gv::j] += 1)
      SetCell(me, me[gv::i], me[gv::j], kNoone);

  me[var::cauldron_queue] = me(fn::ds_list_create);
  me[var::cauldron_cursor_w] = 2.0;
  me[var::cauldron_cursor_h] = 2.0;
  me[var::cauldron_cursor_xx] = -1.0;
  me[var::cauldron_cursor_yy] = -1.0;
  me[var::cauldron_cursor_xx_last] = -1.0;
  me[var::cauldron_cursor_yy_last] = -1.0;
  me[var::cauldron_stir_wait] = 0.0;
  me[var::cauldron_stir_wait_max] = 5.0;
  me[var::cauldron_stir_count] = 0.0;
  me[var::cauldron_stir_count_target] = 5.0;
  me[var::cauldron_stir_list] = me(fn::ds_list_create);
  me[var::cauldron_stir_anim] = 0.0;

  me[var::antidode_ready] = kNoone;
  me[var::poison_taken] = NoItem();
  me[var::book_hover] = 0.0;
  me[var::book_held] = 0.0;
  me[var::book_x] = 32.0;
  me[var::book_y] = 16.0;
  me[var::book_w] = 416.0;
  me[var::book_h] = 240.0;
  me[var::book_offx] = 0.0;
  me[var::book_offy] = 0.0;
  me[var::book_page] = 1.0;
  me[var::book_page_max] = 12.0;
  me[var::book_turn_left] = 0.0;
  me[var::book_turn_right] = 0.0;
  me[var::timer_started] = 0.0;
  me[var::timer_hovered] = 0.0;
  me[var::timer_counter] = 60.0;
  me[var::timer_accumulated] = 0.0;
  me[var::timer_pause] = 0.0;
  me[var::tutorial_move_book] = 0.0;

  // A release build keeps the book in view but locked until its first forward turn; other
  // builds park it at the bottom edge, free to be dragged up.
  if (me.Global(var::version_release))
    me[var::tutorial_move_book] = 1.0;
  else
    me[var::book_y] = me.Global(gv::screen_h) - 16;
  return result;
}
