// The brewing manager's begin step: the pointer, the book of poisons, and the cauldron with
// its queue, settling, stirring cursor, stirs and mixes. Each gate ends the event for this
// frame, so what a frame does depends on how far it gets: the intro speech or an open
// antidote pop-up stop it after the pointer; resting on the book stops it after the book;
// a running stir wait, a pointer off the cauldron or no click stop it before a stir.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"
#include "game/philtrone/tile.h"

using namespace philtrone::brew;

namespace {

constexpr double kKeyK = 75, kKeyO = 79;

// Is the pointer over a speech box? Its lowest 12 pixels don't count: the box takes its own
// clicks there.
void SpeechBoxTest(CInstance* self, CInstance* other) {
  kvc::Self me(self, other);
  me.Global(gv::gl_counter) = 0.0;
  for (kvc::With w(self, other, RValue(double(kSpeech))); w.Next();) {
    const RValue mx = me[gv::mouse_x], my = me[gv::mouse_y];
    if (me[var::bbox_left] < mx && mx < me[var::bbox_right] && me[var::bbox_top] < my &&
        my < me[var::bbox_bottom] - 12)
      me.Global(gv::gl_counter) = 1.0;
  }
}

// Hover, the two page-turning edges, picking up, dropping and dragging. Every zone test is
// strict, so a pointer on a border belongs to neither side of it.
void Book(const kvc::Self& me) {
  const RValue cx = me[var::cursor_x], cy = me[var::cursor_y];
  const RValue bx = me[var::book_x], by = me[var::book_y];
  const RValue bw = me[var::book_w], bh = me[var::book_h];
  const bool inHeight = kvc::Less(by, cy) && kvc::Less(cy, by + bh);
  const bool free = me.Global(gv::gl_counter) == 0;
  const bool click = Pressed(me);

  if (kvc::Less(bx, cx) && kvc::Less(cx, bx + bw) && inHeight) me[var::book_hover] = 1.0;

  if (kvc::Less(bx, cx) && kvc::Less(cx, bx + Tile()) && inHeight && free) {
    me[var::book_turn_left] = 1.0;
    if (click) {
      if (2 < me[var::book_page]) {
        me[var::book_page] -= 2;
        Play(me, kSoundBack);
      } else {
        Log(me, "beginning of the book, can't go back!");
      }
    }
  }

  if (kvc::Less(bx + bw - Tile(), cx) && kvc::Less(cx, bx + bw) && inHeight && free) {
    me[var::book_turn_right] = 1.0;
    if (click) {
      if (me[var::book_page] < me[var::book_page_max] - 1) {
        me[var::book_page] += 2;
        me[var::tutorial_move_book] = 0.0;
        Play(me, kSoundForward);
        // The first reading of pages 7 and 8 opens the second speech, once.
        if (!(me[var::book_page] < 6) && !me[var::tutorial_1]) {
          me[var::tutorial_1] = 1.0;
          OpenSpeech(me, -2.0);
        }
      } else {
        Log(me, "end of the book, can't go any further!");
      }
    }
  }

  if (kvc::Less(bx + Tile(), cx) && kvc::Less(cx, bx + bw - Tile()) && inHeight && free && click &&
      !me[var::tutorial_move_book]) {
    // The 2 extra pixels lift the book while it is held.
    me[var::book_held] = 1.0;
    me[var::book_offx] = bx - cx + 2;
    me[var::book_offy] = by - cy + 2;
  }

  if (me[var::book_held] && Released(me)) {
    me[var::book_held] = 0.0;
    me[var::book_x] -= 2;
    me[var::book_y] -= 2;
  }

  if (me[var::book_held]) {
    // At least a 16-pixel strip of the book stays on the screen on every side.
    me[var::book_x] = cx + me[var::book_offx];
    me[var::book_y] = cy + me[var::book_offy];
    me[var::book_x] = me(fn::min, me[var::book_x], me.Global(var::screen_w) - 16);
    me[var::book_x] = me(fn::max, me[var::book_x], 16 - bw);
    me[var::book_y] = me(fn::min, me[var::book_y], me.Global(gv::screen_h) - 16);
    me[var::book_y] = me(fn::max, me[var::book_y], 16 - bh);
  }

  if (me[var::book_held]) me[var::book_hover] = 1.0;
}

RValue RandomEmptyColumn(const kvc::Self& me) {
  return me.Script(kvl_Script_cauldron_random_empty_column, me[var::cauldron]);
}

void ApplyGravity(const kvc::Self& me) {
  me.Script(kvl_Script_cauldron_apply_gravity, me[var::cauldron], me[gv::cauldron_x],
            me[gv::cauldron_y]);
}

void UpdatePositions(const kvc::Self& me) {
  me.Script(kvl_Script_cauldron_update_element_positions, me[var::cauldron]);
}

// K queues a random primary essence while the cauldron has room; O packs every column.
void DebugKeys(const kvc::Self& me) {
  if (me(fn::keyboard_check_released, kKeyK)) {
    if (kvc::Equal(RandomEmptyColumn(me), RValue(-1))) {
      Log(me, "Cauldron is full!");
    } else {
      const RValue essence = me(fn::choose, Value_Int64(7), Value_Int64(8), Value_Int64(9));
      me(fn::ds_list_add, me[var::cauldron_queue], essence);
      Log(me, RValue("Queued Ingredient ") + me(fn::string, essence));
    }
  }
  if (me(fn::keyboard_check_released, kKeyO)) {
    for (me[gv::i] = 0.0; me[gv::i] < me.Global(gv::cauldron_w); me[gv::i] += 1)
      me.Script(kvl_Script_cauldron_gravity_column, me[var::cauldron], me[gv::i]);
  }
}

// One queued essence enters per frame, one cell above the column it falls into.
void QueueEntry(const kvc::Self& me) {
  const RValue queue = me[var::cauldron_queue];
  if (!(0 < me(fn::ds_list_size, queue))) return;
  const RValue column = RandomEmptyColumn(me);
  if (kvc::Equal(column, RValue(-1))) {
    Log(me, "Can't process queue...");
    return;
  }
  Log(me, "Added Ingredient");
  const kvc::Value block = me(fn::instance_create_depth, me[gv::cauldron_x] + column * Tile(),
                              me[gv::cauldron_y] - Tile(), 0.0, double(kBrewElement));
  block[var::ingredient] = me(fn::ds_list_find_value, queue, 0.0);
  SetCell(me, column, 0.0, block);
  me(fn::ds_list_delete, queue, 0.0);
  ApplyGravity(me);
}

// The 2 x 2 cursor takes the block whose middle is nearest the pointer: the square tested
// for block (i, j) runs from the centre of cell (i, j) to the centre of cell (i + 1, j + 1).
void StirCursor(const kvc::Self& me) {
  me[var::cauldron_cursor_xx] = -1.0;
  me[var::cauldron_cursor_yy] = -1.0;
  const RValue w = me[var::cauldron_cursor_w], h = me[var::cauldron_cursor_h];
  const RValue columns = me.Global(gv::cauldron_w) - me(fn::floor, w / 2.0);
  const RValue rows = me.Global(gv::cauldron_h) - me(fn::floor, h / 2.0);
  // Nothing in the loops changes the tile size, the cauldron's corner or the mouse, which
  // the script reads again for every cell (and mouse_in_tile once more): they are read where
  // the first cell reads them and kept, and the cell's mouse test made in place.
  bool first = true;
  RValue tile, left, top;
  kvc::Value mx, my;
  for (me[gv::i] = 0.0; me[gv::i] < columns; me[gv::i] += 1)
    for (me[gv::j] = 0.0; me[gv::j] < rows; me[gv::j] += 1) {
      const RValue i = me[gv::i], j = me[gv::j];
      if (first) {
        tile = Tile();
        left = me[gv::cauldron_x] + tile / 2.0;
        top = me[gv::cauldron_y] + tile / 2.0;
      }
      const RValue x = left + i * tile, y = top + j * tile;
      if (first) {
        mx = me[gv::mouse_x];
        my = me[gv::mouse_y];
        first = false;
      }
      if (philtrone::MouseInTile(x, y, tile, mx, my)) {
        me[var::cauldron_cursor_xx] = i;
        me[var::cauldron_cursor_yy] = j;
      }
    }
  // Keep the whole cursor inside the grid.
  while (!(me[var::cauldron_cursor_xx] + w - 1 < me.Global(gv::cauldron_w)))
    me[var::cauldron_cursor_xx] -= 1;
  while (!(me[var::cauldron_cursor_yy] + h - 1 < me.Global(gv::cauldron_h)))
    me[var::cauldron_cursor_yy] -= 1;
  // A moved (or lost) cursor starts the count again.
  if (me[var::cauldron_cursor_xx] != me[var::cauldron_cursor_xx_last] ||
      me[var::cauldron_cursor_yy] != me[var::cauldron_cursor_yy_last]) {
    me[var::cauldron_cursor_xx_last] = me[var::cauldron_cursor_xx];
    me[var::cauldron_cursor_yy_last] = me[var::cauldron_cursor_yy];
    me[var::cauldron_stir_count] = 0.0;
  }
}

// The four cells of the block under the cursor.
struct Block {
  RValue left, top, right, bottom;
  RValue TopLeft(const kvc::Self& me) const { return Cell(me, left, top); }
  RValue TopRight(const kvc::Self& me) const { return Cell(me, right, top); }
  RValue BottomLeft(const kvc::Self& me) const { return Cell(me, left, bottom); }
  RValue BottomRight(const kvc::Self& me) const { return Cell(me, right, bottom); }
  bool Full(const kvc::Self& me) const {
    return !IsNoone(TopLeft(me)) && !IsNoone(TopRight(me)) && !IsNoone(BottomLeft(me)) &&
           !IsNoone(BottomRight(me));
  }
};

Block CursorBlock(const kvc::Self& me) {
  const RValue cx = me[var::cauldron_cursor_xx], cy = me[var::cauldron_cursor_yy];
  return {cx, cy, cx + 1, cy + 1};
}

// A stir turns the block's four cells clockwise; only a full block's stirs count.
void Stir(const kvc::Self& me) {
  const Block b = CursorBlock(me);
  me[var::cauldron_stir_anim] = 1.0;
  if (b.Full(me)) me[var::cauldron_stir_count] += 1;
  if (me[var::cauldron_cursor_w] == 2 && me[var::cauldron_cursor_h] == 2) {
    const RValue kept = b.TopLeft(me);
    SetCell(me, b.left, b.top, b.BottomLeft(me));
    SetCell(me, b.left, b.bottom, b.BottomRight(me));
    SetCell(me, b.right, b.bottom, b.TopRight(me));
    SetCell(me, b.right, b.top, kept);
  }
  Play(me, kSoundStir);
  me[var::cauldron_stir_wait] = me[var::cauldron_stir_wait_max];
  UpdatePositions(me);
}

// The block's four items become one mixture in its bottom-left cell. A block with an empty
// cell can only be here when the grid was changed behind the stirring's back; it is
// refused rather than read through noone.
void Mix(const kvc::Self& me) {
  const Block b = CursorBlock(me);
  if (!b.Full(me)) {
    Log(me, "Mixing failed! Not enough ingredients!");
    UpdatePositions(me);
    return;
  }
  const RValue list = me[var::cauldron_stir_list];
  me(fn::ds_list_clear, list);
  const RValue old[4] = {b.TopLeft(me), b.TopRight(me), b.BottomLeft(me), b.BottomRight(me)};
  for (const RValue& item : old) me(fn::ds_list_add, list, kvc::Value(item)[var::ingredient]);
  const RValue mixture = me.Script(kvl_Script_cauldron_stirmix, list);

  const kvc::Value made = me(fn::instance_create_depth, me[gv::cauldron_x] + b.left * Tile(),
                             me[gv::cauldron_y] + b.bottom * Tile(), 0.0, double(kBrewElement));
  made[var::ingredient] = mixture;

  // Any antidote asks to be drunk once a poison has been taken; the pop-up judges it.
  if (kvc::Less(RValue(15), mixture) && kvc::Less(mixture, RValue(20)) &&
      !IsNoItem(me[var::poison_taken])) {
    const RValue popup = me(fn::instance_create_depth, me.Global(var::screen_w) / 2.0,
                            me.Global(gv::screen_h) / 2.0, -150.0, double(kPopup));
    me[var::antidode_ready] = popup;
    me[var::antidode_ready][var::antidote] = mixture;
    me[var::antidode_ready][var::antidote_needed] = me[var::poison_taken];
  }

  for (const RValue& item : old) DestroyInstance(me, item);
  SetCell(me, b.left, b.top, kNoone);
  SetCell(me, b.right, b.top, kNoone);
  SetCell(me, b.right, b.bottom, kNoone);
  SetCell(me, b.left, b.bottom, made);
  Play(me, kSoundPour, 60);
  me[var::cauldron_stir_count] = 0.0;
  UpdatePositions(me);
}

}  // namespace

RValue& kvl_Object_o_BrewManager_Step_1(CInstance* self, CInstance* other, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_BrewManager_Step_1", self, result);
  kvc::Self me(self, other);
  me[var::cursor_x] = me[gv::mouse_x];
  me[var::cursor_y] = me[gv::mouse_y];
  me[var::book_hover] = 0.0;
  me[var::book_turn_left] = 0.0;
  me[var::book_turn_right] = 0.0;
  if (!IsNoone(me[var::antidode_ready]) || !me[var::tutorial_0]) return result;

  SpeechBoxTest(self, other);
  Book(me);
  if (me[var::book_hover]) return result;

  if (me.Global(var::version_release) == 0) DebugKeys(me);
  QueueEntry(me);
  if (me.Script(kvl_Script_cauldron_is_moving) == 0) ApplyGravity(me);
  StirCursor(me);

  if (0 < me[var::cauldron_stir_wait]) {
    me[var::cauldron_stir_wait] -= 1;
    return result;
  }
  if (me[var::cauldron_cursor_xx] == -1 || me[var::cauldron_cursor_yy] == -1) return result;
  if (!Pressed(me)) return result;

  Stir(me);
  if (me[var::cauldron_stir_count_target] < me[var::cauldron_stir_count]) Mix(me);
  return result;
}
