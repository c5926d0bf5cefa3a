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
  // Code run by the speech box's creation sees none of the variables below.
  OpenSpeech(self, other, -1.0);

  Let(self, var::tutorial_0, 0.0);
  Let(self, var::tutorial_1, 0.0);
  Let(self, var::cursor_x, Val(self, gv::mouse_x));
  Let(self, var::cursor_y, Val(self, gv::mouse_y));
  Let(self, var::object_held, NoItem());
  Let(self, var::object_held_origin, EmptyHand());
  Let(self, var::object_held_posx, 0.0);
  Let(self, var::object_held_posy, 0.0);
  Let(self, var::object_held_offx, 0.0);
  Let(self, var::object_held_offy, 0.0);

  Let(self, var::picker_x, kvc::GetById(kBrewIngredientPicker, gv::x));
  Let(self, var::picker_y, kvc::GetById(kBrewIngredientPicker, gv::y));
  Let(self, var::picker_posx, Val(self, var::picker_x));
  Let(self, var::picker_posy, Val(self, var::picker_y));
  Let(self, var::picker_ingredient, 0.0);

  Let(self, var::decanter_x, kvc::GetById(kBrewDecanter, gv::x));
  Let(self, var::decanter_y, kvc::GetById(kBrewDecanter, gv::y));
  Let(self, var::decanter_ingredient, NoItem());
  Let(self, var::decanter_posx, Val(self, var::decanter_x));
  Let(self, var::decanter_posy, Val(self, var::decanter_y));
  Let(self, var::decanter_list, kNoone);

  Let(self, var::trash_ingredient, NoItem());
  Let(self, var::trash_x, kvc::GetById(kBrewTrash, gv::x));
  Let(self, var::trash_y, kvc::GetById(kBrewTrash, gv::y));
  Let(self, var::trash_posx, Val(self, var::trash_x));
  Let(self, var::trash_posy, Val(self, var::trash_y));

  // The grid's size is the two globals taken as whole numbers.
  const RValue columns = Global(gv::cauldron_w), rows = Global(gv::cauldron_h);
  Let(self, var::cauldron,
      kvc::Call(fn::ds_grid_create, self, other, std::trunc(RValue_ToReal(&columns)),
                std::trunc(RValue_ToReal(&rows))));
  Let(self, gv::cauldron_x, kvc::GetById(kBrewCauldron, gv::x));
  Let(self, gv::cauldron_y, kvc::GetById(kBrewCauldron, gv::y));
  // Column by column; the counters stay where the loops leave them.
  for (Let(self, gv::i, 0.0); kvc::Less(Val(self, gv::i), Global(gv::cauldron_w));
       Let(self, gv::i, Val(self, gv::i) + 1))
    for (Let(self, gv::j, 0.0); kvc::Less(Val(self, gv::j), Global(gv::cauldron_h));
         Let(self, gv::j, Val(self, gv::j) + 1))
      SetCell(self, other, Val(self, gv::i), Val(self, gv::j), kNoone);

  Let(self, var::cauldron_queue, kvc::Call(fn::ds_list_create, self, other));
  Let(self, var::cauldron_cursor_w, 2.0);
  Let(self, var::cauldron_cursor_h, 2.0);
  Let(self, var::cauldron_cursor_xx, -1.0);
  Let(self, var::cauldron_cursor_yy, -1.0);
  Let(self, var::cauldron_cursor_xx_last, -1.0);
  Let(self, var::cauldron_cursor_yy_last, -1.0);
  Let(self, var::cauldron_stir_wait, 0.0);
  Let(self, var::cauldron_stir_wait_max, 5.0);
  Let(self, var::cauldron_stir_count, 0.0);
  Let(self, var::cauldron_stir_count_target, 5.0);
  Let(self, var::cauldron_stir_list, kvc::Call(fn::ds_list_create, self, other));
  Let(self, var::cauldron_stir_anim, 0.0);

  Let(self, var::antidode_ready, kNoone);
  Let(self, var::poison_taken, NoItem());
  Let(self, var::book_hover, 0.0);
  Let(self, var::book_held, 0.0);
  Let(self, var::book_x, 32.0);
  Let(self, var::book_y, 16.0);
  Let(self, var::book_w, 416.0);
  Let(self, var::book_h, 240.0);
  Let(self, var::book_offx, 0.0);
  Let(self, var::book_offy, 0.0);
  Let(self, var::book_page, 1.0);
  Let(self, var::book_page_max, 12.0);
  Let(self, var::book_turn_left, 0.0);
  Let(self, var::book_turn_right, 0.0);
  Let(self, var::timer_started, 0.0);
  Let(self, var::timer_hovered, 0.0);
  Let(self, var::timer_counter, 60.0);
  Let(self, var::timer_accumulated, 0.0);
  Let(self, var::timer_pause, 0.0);
  Let(self, var::tutorial_move_book, 0.0);

  // A release build keeps the book in view but locked until its first forward turn; other
  // builds park it at the bottom edge, free to be dragged up.
  if (kvc::Truth(Global(var::version_release)))
    Let(self, var::tutorial_move_book, 1.0);
  else
    Let(self, var::book_y, Global(gv::screen_h) - 16);
  return result;
}
