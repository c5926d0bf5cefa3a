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

RValue Width() {
  return kvc::Get(kvc::Global(), var::cauldron_w);
}
RValue Height() {
  return kvc::Get(kvc::Global(), var::cauldron_h);
}

RValue Cell(CInstance* self, CInstance* other, const RValue& grid, const RValue& column,
            const RValue& row) {
  kvc::Self me(self, other);
  return me(fn::ds_grid_get, grid, column, row);
}

void SetCell(CInstance* self, CInstance* other, const RValue& grid, const RValue& column,
             const RValue& row, const RValue& value) {
  kvc::Self me(self, other);
  me(fn::ds_grid_set, grid, column, row, value);
}

bool IsEmpty(const RValue& cell) {
  return kvc::Equal(cell, RValue(kNoone));
}

// A counter of the caller: counter = from, then while the test holds, the body and one step.
template <typename Test, typename Body>
void Count(CInstance* self, const kvc::Var& counter, const RValue& from, double step, Test test,
           Body body) {
  for (kvc::Set(self, counter, from); test(kvc::Get(self, counter));
       kvc::Set(self, counter, kvc::Get(self, counter) + step))
    if (!body(kvc::Get(self, counter))) break;
}

bool GreaterThanMinusOne(const RValue& v) {
  return kvc::Less(RValue(-1), v);
}

}  // namespace

RValue& kvl_Script_cauldron_column_empty(CInstance* self, CInstance* other, RValue& result,
                                         int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_column_empty", self, result);
  const RValue& grid = kvc::Arg(argc, args, 0);
  const RValue& column = kvc::Arg(argc, args, 1);
  RValue lowest(-1);
  for (RValue row(0); kvc::Less(row, Height()); row = row + 1) {
    if (!IsEmpty(Cell(self, other, grid, column, row))) break;
    lowest = lowest + 1;
  }
  result = lowest;
  return result;
}

RValue& kvl_Script_cauldron_total_remaining(CInstance* self, CInstance* other, RValue& result,
                                            int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_total_remaining", self, result);
  kvc::Self me(self, other);
  const RValue& grid = kvc::Arg(argc, args, 0);
  RValue total(0);
  Count(
      self, var::i, RValue(0), 1, [](const RValue& c) { return kvc::Less(c, Width()); },
      [&](const RValue& c) {
        total = total + (me.Script(kvl_Script_cauldron_column_empty, grid, c) + 1);
        return true;
      });
  result = total;
  return result;
}

RValue& kvl_Script_cauldron_random_empty_column(CInstance* self, CInstance* other, RValue& result,
                                                int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_random_empty_column", self, result);
  kvc::Self me(self, other);
  const RValue& grid = kvc::Arg(argc, args, 0);
  auto hasRoom = [&](const RValue& c) {
    return GreaterThanMinusOne(me.Script(kvl_Script_cauldron_column_empty, grid, c));
  };
  auto inside = [](const RValue& c) { return kvc::Less(c, Width()); };
  RValue n(0);
  Count(self, var::k, RValue(0), 1, inside, [&](const RValue& c) {
    if (hasRoom(c)) n = n + 1;
    return true;
  });
  result = -1.0;
  if (kvc::Equal(n, RValue(0))) return result;
  // A starting index, then the first column with room from it on.
  const RValue start = me(fn::irandom, n - 1);
  Count(self, var::k, start, 1, inside, [&](const RValue& c) {
    if (!hasRoom(c)) return true;
    result = c;
    return false;
  });
  return result;
}

RValue& kvl_Script_cauldron_gravity_column(CInstance* self, CInstance* other, RValue& result,
                                           int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_gravity_column", self, result);
  kvc::Self me(self, other);
  const RValue& grid = kvc::Arg(argc, args, 0);
  const RValue& column = kvc::Arg(argc, args, 1);
  bool moved = false;
  auto atLeast = [](double bound) {
    return [bound](const RValue& r) { return !kvc::Less(r, RValue(bound)); };
  };
  // One pass from the bottom: each hole under a block pulls the column above it down one
  // row, and the pass goes on from the row above the hole.
  Count(self, var::j, Height() - 1, -1, atLeast(1), [&](const RValue& row) {
    if (IsEmpty(Cell(self, other, grid, column, row)) &&
        !IsEmpty(Cell(self, other, grid, column, row - 1))) {
      moved = true;
      Count(self, var::jj, row, -1, atLeast(0), [&](const RValue& r) {
        const RValue above =
            kvc::Equal(r, RValue(0)) ? RValue(kNoone) : Cell(self, other, grid, column, r - 1);
        SetCell(self, other, grid, column, r, above);
        return true;
      });
    }
    return true;
  });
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
  const RValue& grid = kvc::Arg(argc, args, 0);
  const RValue size = me.Global(var::tilesize);
  Count(
      self, var::i, RValue(0), 1, [](const RValue& c) { return kvc::Less(c, Width()); },
      [&](const RValue& c) {
        Count(
            self, var::j, RValue(0), 1, [](const RValue& r) { return kvc::Less(r, Height()); },
            [&](const RValue& r) {
              const RValue block = Cell(self, other, grid, c, r);
              if (IsEmpty(block)) return true;
              kvc::Set(block, var::x, me[var::cauldron_x] + (size * c));
              kvc::Set(block, var::y, me[var::cauldron_y] + (size * r));
              return true;
            });
        return true;
      });
  return result;
}

RValue& kvl_Script_cauldron_apply_gravity(CInstance* self, CInstance* other, RValue& result,
                                          int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_cauldron_apply_gravity", self, result);
  kvc::Self me(self, other);
  const RValue& grid = kvc::Arg(argc, args, 0);
  Count(
      self, var::i, RValue(0), 1, [](const RValue& c) { return kvc::Less(c, Width()); },
      [&](const RValue& c) {
        me.Script(kvl_Script_cauldron_gravity_column, grid, c);
        return true;
      });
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
