// The cauldron grid's scripts: room in a column and in all, the column a new block enters,
// packing a column downwards, the blocks' resting positions and whether any block is still
// travelling. The grid is the caller's ds_grid of block ids or noone, row 0 at the top; its
// size comes from the globals cauldron_w and cauldron_h. The loop counters i, j, jj and k
// are variables of the calling instance and keep their last values, as the scripts' own
// loops leave them.
#include "core/value_ops.h"
#include "game/philtrone/global_script.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace {

kvc::Value Width(const kvc::Self& me) {
  return me.Global(var::cauldron_w);
}
kvc::Value Height(const kvc::Self& me) {
  return me.Global(var::cauldron_h);
}
kvc::Value Cell(const kvc::Self& me, const kvc::Value& grid, const kvc::Value& column,
                const kvc::Value& row) {
  return me(fn::ds_grid_get, grid, column, row);
}
bool IsEmpty(const kvc::Value& cell) {
  return cell == kNoone;
}
kvc::Value ColumnEmpty(const kvc::Self& me, const kvc::Value& grid, const kvc::Value& column) {
  return me.Script(kvl_Script_cauldron_column_empty, grid, column);
}

}  // namespace

RValue& kvl_Script_cauldron_column_empty(CInstance* self, CInstance* other, RValue& result,
                                         int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_column_empty", self, result);
  kvc::Self me(self, other);
  const kvc::Value grid = kvc::Arg(argc, args, 0);
  const kvc::Value column = kvc::Arg(argc, args, 1);
  kvc::Value lowest = -1;
  for (kvc::Value row = 0; row < Height(me); row += 1) {
    if (!IsEmpty(Cell(me, grid, column, row))) break;
    lowest += 1;
  }
  result = lowest;
  return result;
}

RValue& kvl_Script_cauldron_total_remaining(CInstance* self, CInstance* other, RValue& result,
                                            int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_total_remaining", self, result);
  kvc::Self me(self, other);
  const kvc::Value grid = kvc::Arg(argc, args, 0);
  kvc::Value total = 0;
  for (me[var::i] = 0; me[var::i] < Width(me); me[var::i] += 1.0)
    total += ColumnEmpty(me, grid, me[var::i]) + 1;
  result = total;
  return result;
}

RValue& kvl_Script_cauldron_random_empty_column(CInstance* self, CInstance* other, RValue& result,
                                                int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_random_empty_column", self, result);
  kvc::Self me(self, other);
  const kvc::Value grid = kvc::Arg(argc, args, 0);
  kvc::Value n = 0;
  for (me[var::k] = 0; me[var::k] < Width(me); me[var::k] += 1.0)
    if (-1 < ColumnEmpty(me, grid, me[var::k])) n += 1;
  result = -1.0;
  if (n == 0) return result;
  // A starting index, then the first column with room from it on.
  for (me[var::k] = me(fn::irandom, n - 1); me[var::k] < Width(me); me[var::k] += 1.0) {
    const kvc::Value c = me[var::k];
    if (-1 < ColumnEmpty(me, grid, c)) {
      result = c;
      break;
    }
  }
  return result;
}

RValue& kvl_Script_cauldron_gravity_column(CInstance* self, CInstance* other, RValue& result,
                                           int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_gravity_column", self, result);
  kvc::Self me(self, other);
  const kvc::Value grid = kvc::Arg(argc, args, 0);
  const kvc::Value column = kvc::Arg(argc, args, 1);
  bool moved = false;
  // One pass from the bottom: each hole under a block pulls the column above it down one
  // row, and the pass goes on from the row above the hole.
  for (me[var::j] = Height(me) - 1; !(me[var::j] < 1.0); me[var::j] -= 1.0) {
    const kvc::Value row = me[var::j];
    if (!IsEmpty(Cell(me, grid, column, row)) || IsEmpty(Cell(me, grid, column, row - 1))) continue;
    moved = true;
    for (me[var::jj] = row; !(me[var::jj] < 0.0); me[var::jj] -= 1.0) {
      const kvc::Value r = me[var::jj];
      const kvc::Value above = r == 0 ? kvc::Value(kNoone) : Cell(me, grid, column, r - 1);
      me(fn::ds_grid_set, grid, column, r, above);
    }
  }
  if (moved)
    result = me.Script(kvl_Script_cauldron_gravity_column, grid, column);
  else
    result = 1.0;
  return result;
}

RValue& kvl_Script_cauldron_update_element_positions(CInstance* self, CInstance* other,
                                                     RValue& result, int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_update_element_positions", self, result);
  kvc::Self me(self, other);
  const kvc::Value grid = kvc::Arg(argc, args, 0);
  const kvc::Value size = me.Global(var::tilesize);
  for (me[var::i] = 0; me[var::i] < Width(me); me[var::i] += 1.0) {
    const kvc::Value c = me[var::i];
    for (me[var::j] = 0; me[var::j] < Height(me); me[var::j] += 1.0) {
      const kvc::Value r = me[var::j];
      const kvc::Value block = Cell(me, grid, c, r);
      if (IsEmpty(block)) continue;
      block[var::x] = me[var::cauldron_x] + (size * c);
      block[var::y] = me[var::cauldron_y] + (size * r);
    }
  }
  return result;
}

RValue& kvl_Script_cauldron_apply_gravity(CInstance* self, CInstance* other, RValue& result,
                                          int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_apply_gravity", self, result);
  kvc::Self me(self, other);
  const kvc::Value grid = kvc::Arg(argc, args, 0);
  for (me[var::i] = 0; me[var::i] < Width(me); me[var::i] += 1.0)
    me.Script(kvl_Script_cauldron_gravity_column, grid, me[var::i]);
  me.Script(kvl_Script_cauldron_update_element_positions, grid);
  return result;
}

RValue& kvl_Script_cauldron_is_moving(CInstance* self, CInstance* other, RValue& result, int,
                                      RValue**) {
  kvc::Frame frame("kvl_Script_cauldron_is_moving", self, result);
  kvc::Self me(self, other);
  me.Global(var::gl_counter) = 0.0;
  for (kvc::With w(self, other, RValue(double(kBrewElement))); w.Next();) {
    if (me[var::display_x] != me[var::x] || me[var::display_y] != me[var::y]) {
      me[var::moving] = 1.0;
      me.Global(var::gl_counter) = 1.0;
    }
  }
  result = me.Global(var::gl_counter);
  return result;
}

PHILTRONE_GLOBAL_SCRIPT(cauldron_column_empty)
PHILTRONE_GLOBAL_SCRIPT(cauldron_total_remaining)
PHILTRONE_GLOBAL_SCRIPT(cauldron_random_empty_column)
PHILTRONE_GLOBAL_SCRIPT(cauldron_gravity_column)
PHILTRONE_GLOBAL_SCRIPT(cauldron_apply_gravity)
PHILTRONE_GLOBAL_SCRIPT(cauldron_update_element_positions)
PHILTRONE_GLOBAL_SCRIPT(cauldron_is_moving)
