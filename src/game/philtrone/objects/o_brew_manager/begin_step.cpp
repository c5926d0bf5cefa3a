// The brewing manager's begin step: the pointer, the book of poisons, and the cauldron with
// its queue, settling, stirring cursor, stirs and mixes. Each gate ends the event for this
// frame, so what a frame does depends on how far it gets: the intro speech or an open
// antidote pop-up stop it after the pointer; resting on the book stops it after the book;
// a running stir wait, a pointer off the cauldron or no click stop it before a stir.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

using namespace philtrone::brew;

namespace {

constexpr double kKeyK = 75, kKeyO = 79;

// Is the pointer over a speech box? Its lowest 12 pixels don't count: the box takes its own
// clicks there.
void SpeechBoxTest(CInstance* self, CInstance* other) {
  kvc::Set(kvc::Global(), gv::gl_counter, 0.0);
  for (kvc::With w(self, other, RValue(double(kSpeech))); w.Next();) {
    const RValue mx = Val(self, gv::mouse_x), my = Val(self, gv::mouse_y);
    if (kvc::Less(Val(self, var::bbox_left), mx) && kvc::Less(mx, Val(self, var::bbox_right)) &&
        kvc::Less(Val(self, var::bbox_top), my) && kvc::Less(my, Val(self, var::bbox_bottom) - 12))
      kvc::Set(kvc::Global(), gv::gl_counter, 1.0);
  }
}

// Hover, the two page-turning edges, picking up, dropping and dragging. Every zone test is
// strict, so a pointer on a border belongs to neither side of it.
void Book(CInstance* self, CInstance* other) {
  const RValue cx = Val(self, var::cursor_x), cy = Val(self, var::cursor_y);
  const RValue bx = Val(self, var::book_x), by = Val(self, var::book_y);
  const RValue bw = Val(self, var::book_w), bh = Val(self, var::book_h);
  const bool inHeight = kvc::Less(by, cy) && kvc::Less(cy, by + bh);
  const bool free = kvc::Equal(Global(gv::gl_counter), RValue(0));
  const bool click = Pressed(self, other);

  if (kvc::Less(bx, cx) && kvc::Less(cx, bx + bw) && inHeight) Let(self, var::book_hover, 1.0);

  if (kvc::Less(bx, cx) && kvc::Less(cx, bx + Tile()) && inHeight && free) {
    Let(self, var::book_turn_left, 1.0);
    if (click) {
      if (kvc::Less(RValue(2), Val(self, var::book_page))) {
        Let(self, var::book_page, Val(self, var::book_page) - 2);
        Play(self, other, kSoundBack);
      } else {
        Log(self, other, "beginning of the book, can't go back!");
      }
    }
  }

  if (kvc::Less(bx + bw - Tile(), cx) && kvc::Less(cx, bx + bw) && inHeight && free) {
    Let(self, var::book_turn_right, 1.0);
    if (click) {
      if (kvc::Less(Val(self, var::book_page), Val(self, var::book_page_max) - 1)) {
        Let(self, var::book_page, Val(self, var::book_page) + 2);
        Let(self, var::tutorial_move_book, 0.0);
        Play(self, other, kSoundForward);
        // The first reading of pages 7 and 8 opens the second speech, once.
        if (!kvc::Less(Val(self, var::book_page), RValue(6)) && !Is(self, var::tutorial_1)) {
          Let(self, var::tutorial_1, 1.0);
          OpenSpeech(self, other, -2.0);
        }
      } else {
        Log(self, other, "end of the book, can't go any further!");
      }
    }
  }

  if (kvc::Less(bx + Tile(), cx) && kvc::Less(cx, bx + bw - Tile()) && inHeight && free && click &&
      !Is(self, var::tutorial_move_book)) {
    // The 2 extra pixels lift the book while it is held.
    Let(self, var::book_held, 1.0);
    Let(self, var::book_offx, bx - cx + 2);
    Let(self, var::book_offy, by - cy + 2);
  }

  if (Is(self, var::book_held) && Released(self, other)) {
    Let(self, var::book_held, 0.0);
    Let(self, var::book_x, Val(self, var::book_x) - 2);
    Let(self, var::book_y, Val(self, var::book_y) - 2);
  }

  if (Is(self, var::book_held)) {
    // At least a 16-pixel strip of the book stays on the screen on every side.
    Let(self, var::book_x, cx + Val(self, var::book_offx));
    Let(self, var::book_y, cy + Val(self, var::book_offy));
    Let(self, var::book_x,
        kvc::Call(fn::min, self, other, Val(self, var::book_x), Global(var::screen_w) - 16));
    Let(self, var::book_x, kvc::Call(fn::max, self, other, Val(self, var::book_x), 16 - bw));
    Let(self, var::book_y,
        kvc::Call(fn::min, self, other, Val(self, var::book_y), Global(gv::screen_h) - 16));
    Let(self, var::book_y, kvc::Call(fn::max, self, other, Val(self, var::book_y), 16 - bh));
  }

  if (Is(self, var::book_held)) Let(self, var::book_hover, 1.0);
}

RValue RandomEmptyColumn(CInstance* self, CInstance* other) {
  return kvc::CallDirect(kvl_Script_cauldron_random_empty_column, self, other,
                         Val(self, var::cauldron));
}

void ApplyGravity(CInstance* self, CInstance* other) {
  kvc::CallDirect(kvl_Script_cauldron_apply_gravity, self, other, Val(self, var::cauldron),
                  Val(self, gv::cauldron_x), Val(self, gv::cauldron_y));
}

void UpdatePositions(CInstance* self, CInstance* other) {
  kvc::CallDirect(kvl_Script_cauldron_update_element_positions, self, other,
                  Val(self, var::cauldron));
}

// K queues a random primary essence while the cauldron has room; O packs every column.
void DebugKeys(CInstance* self, CInstance* other) {
  if (kvc::Truth(kvc::Call(fn::keyboard_check_released, self, other, kKeyK))) {
    if (kvc::Equal(RandomEmptyColumn(self, other), RValue(-1))) {
      Log(self, other, "Cauldron is full!");
    } else {
      const RValue essence =
          kvc::Call(fn::choose, self, other, Value_Int64(7), Value_Int64(8), Value_Int64(9));
      kvc::Call(fn::ds_list_add, self, other, Val(self, var::cauldron_queue), essence);
      Log(self, other, RValue("Queued Ingredient ") + kvc::Call(fn::string, self, other, essence));
    }
  }
  if (kvc::Truth(kvc::Call(fn::keyboard_check_released, self, other, kKeyO))) {
    for (Let(self, gv::i, 0.0); kvc::Less(Val(self, gv::i), Global(gv::cauldron_w));
         Let(self, gv::i, Val(self, gv::i) + 1))
      kvc::CallDirect(kvl_Script_cauldron_gravity_column, self, other, Val(self, var::cauldron),
                      Val(self, gv::i));
  }
}

// One queued essence enters per frame, one cell above the column it falls into.
void QueueEntry(CInstance* self, CInstance* other) {
  const RValue queue = Val(self, var::cauldron_queue);
  if (!kvc::Less(RValue(0), kvc::Call(fn::ds_list_size, self, other, queue))) return;
  const RValue column = RandomEmptyColumn(self, other);
  if (kvc::Equal(column, RValue(-1))) {
    Log(self, other, "Can't process queue...");
    return;
  }
  Log(self, other, "Added Ingredient");
  const RValue block = kvc::Call(fn::instance_create_depth, self, other,
                                 Val(self, gv::cauldron_x) + column * Tile(),
                                 Val(self, gv::cauldron_y) - Tile(), 0.0, double(kBrewElement));
  kvc::Set(block, var::ingredient, kvc::Call(fn::ds_list_find_value, self, other, queue, 0.0));
  SetCell(self, other, column, 0.0, block);
  kvc::Call(fn::ds_list_delete, self, other, queue, 0.0);
  ApplyGravity(self, other);
}

// The 2 x 2 cursor takes the block whose middle is nearest the pointer: the square tested
// for block (i, j) runs from the centre of cell (i, j) to the centre of cell (i + 1, j + 1).
void StirCursor(CInstance* self, CInstance* other) {
  Let(self, var::cauldron_cursor_xx, -1.0);
  Let(self, var::cauldron_cursor_yy, -1.0);
  const RValue w = Val(self, var::cauldron_cursor_w), h = Val(self, var::cauldron_cursor_h);
  const RValue columns = Global(gv::cauldron_w) - kvc::Call(fn::floor, self, other, w / 2.0);
  const RValue rows = Global(gv::cauldron_h) - kvc::Call(fn::floor, self, other, h / 2.0);
  for (Let(self, gv::i, 0.0); kvc::Less(Val(self, gv::i), columns);
       Let(self, gv::i, Val(self, gv::i) + 1))
    for (Let(self, gv::j, 0.0); kvc::Less(Val(self, gv::j), rows);
         Let(self, gv::j, Val(self, gv::j) + 1)) {
      const RValue i = Val(self, gv::i), j = Val(self, gv::j);
      if (InTile(self, other, Val(self, gv::cauldron_x) + Tile() / 2.0 + i * Tile(),
                 Val(self, gv::cauldron_y) + Tile() / 2.0 + j * Tile())) {
        Let(self, var::cauldron_cursor_xx, i);
        Let(self, var::cauldron_cursor_yy, j);
      }
    }
  // Keep the whole cursor inside the grid.
  while (!kvc::Less(Val(self, var::cauldron_cursor_xx) + w - 1, Global(gv::cauldron_w)))
    Let(self, var::cauldron_cursor_xx, Val(self, var::cauldron_cursor_xx) - 1);
  while (!kvc::Less(Val(self, var::cauldron_cursor_yy) + h - 1, Global(gv::cauldron_h)))
    Let(self, var::cauldron_cursor_yy, Val(self, var::cauldron_cursor_yy) - 1);
  // A moved (or lost) cursor starts the count again.
  if (!kvc::Equal(Val(self, var::cauldron_cursor_xx), Val(self, var::cauldron_cursor_xx_last)) ||
      !kvc::Equal(Val(self, var::cauldron_cursor_yy), Val(self, var::cauldron_cursor_yy_last))) {
    Let(self, var::cauldron_cursor_xx_last, Val(self, var::cauldron_cursor_xx));
    Let(self, var::cauldron_cursor_yy_last, Val(self, var::cauldron_cursor_yy));
    Let(self, var::cauldron_stir_count, 0.0);
  }
}

// The four cells of the block under the cursor.
struct Block {
  RValue left, top, right, bottom;
  RValue TopLeft(CInstance* s, CInstance* o) const { return Cell(s, o, left, top); }
  RValue TopRight(CInstance* s, CInstance* o) const { return Cell(s, o, right, top); }
  RValue BottomLeft(CInstance* s, CInstance* o) const { return Cell(s, o, left, bottom); }
  RValue BottomRight(CInstance* s, CInstance* o) const { return Cell(s, o, right, bottom); }
  bool Full(CInstance* s, CInstance* o) const {
    return !IsNoone(TopLeft(s, o)) && !IsNoone(TopRight(s, o)) && !IsNoone(BottomLeft(s, o)) &&
           !IsNoone(BottomRight(s, o));
  }
};

Block CursorBlock(CInstance* self) {
  const RValue cx = Val(self, var::cauldron_cursor_xx), cy = Val(self, var::cauldron_cursor_yy);
  return {cx, cy, cx + 1, cy + 1};
}

// A stir turns the block's four cells clockwise; only a full block's stirs count.
void Stir(CInstance* self, CInstance* other) {
  const Block b = CursorBlock(self);
  Let(self, var::cauldron_stir_anim, 1.0);
  if (b.Full(self, other))
    Let(self, var::cauldron_stir_count, Val(self, var::cauldron_stir_count) + 1);
  if (kvc::Equal(Val(self, var::cauldron_cursor_w), RValue(2)) &&
      kvc::Equal(Val(self, var::cauldron_cursor_h), RValue(2))) {
    const RValue kept = b.TopLeft(self, other);
    SetCell(self, other, b.left, b.top, b.BottomLeft(self, other));
    SetCell(self, other, b.left, b.bottom, b.BottomRight(self, other));
    SetCell(self, other, b.right, b.bottom, b.TopRight(self, other));
    SetCell(self, other, b.right, b.top, kept);
  }
  Play(self, other, kSoundStir);
  Let(self, var::cauldron_stir_wait, Val(self, var::cauldron_stir_wait_max));
  UpdatePositions(self, other);
}

// The block's four items become one mixture in its bottom-left cell. A block with an empty
// cell can only be here when the grid was changed behind the stirring's back; it is
// refused rather than read through noone.
void Mix(CInstance* self, CInstance* other) {
  const Block b = CursorBlock(self);
  if (!b.Full(self, other)) {
    Log(self, other, "Mixing failed! Not enough ingredients!");
    UpdatePositions(self, other);
    return;
  }
  const RValue list = Val(self, var::cauldron_stir_list);
  kvc::Call(fn::ds_list_clear, self, other, list);
  const RValue old[4] = {b.TopLeft(self, other), b.TopRight(self, other),
                         b.BottomLeft(self, other), b.BottomRight(self, other)};
  for (const RValue& item : old)
    kvc::Call(fn::ds_list_add, self, other, list, kvc::Get(item, var::ingredient));
  const RValue mixture = kvc::CallDirect(kvl_Script_cauldron_stirmix, self, other, list);

  const RValue made = kvc::Call(fn::instance_create_depth, self, other,
                                Val(self, gv::cauldron_x) + b.left * Tile(),
                                Val(self, gv::cauldron_y) + b.bottom * Tile(), 0.0,
                                double(kBrewElement));
  kvc::Set(made, var::ingredient, mixture);

  // Any antidote asks to be drunk once a poison has been taken; the pop-up judges it.
  if (kvc::Less(RValue(15), mixture) && kvc::Less(mixture, RValue(20)) &&
      !IsNoItem(Val(self, var::poison_taken))) {
    const RValue popup = kvc::Call(fn::instance_create_depth, self, other,
                                   Global(var::screen_w) / 2.0, Global(gv::screen_h) / 2.0,
                                   -150.0, double(kPopup));
    Let(self, var::antidode_ready, popup);
    kvc::Set(Val(self, var::antidode_ready), var::antidote, mixture);
    kvc::Set(Val(self, var::antidode_ready), var::antidote_needed, Val(self, var::poison_taken));
  }

  for (const RValue& item : old) DestroyInstance(self, other, item);
  SetCell(self, other, b.left, b.top, kNoone);
  SetCell(self, other, b.right, b.top, kNoone);
  SetCell(self, other, b.right, b.bottom, kNoone);
  SetCell(self, other, b.left, b.bottom, made);
  Play(self, other, kSoundPour, 60);
  Let(self, var::cauldron_stir_count, 0.0);
  UpdatePositions(self, other);
}

}  // namespace

RValue& kvl_Object_o_BrewManager_Step_1(CInstance* self, CInstance* other, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_BrewManager_Step_1", self, result);
  Let(self, var::cursor_x, Val(self, gv::mouse_x));
  Let(self, var::cursor_y, Val(self, gv::mouse_y));
  Let(self, var::book_hover, 0.0);
  Let(self, var::book_turn_left, 0.0);
  Let(self, var::book_turn_right, 0.0);
  if (!IsNoone(Val(self, var::antidode_ready)) || !Is(self, var::tutorial_0)) return result;

  SpeechBoxTest(self, other);
  Book(self, other);
  if (Is(self, var::book_hover)) return result;

  if (kvc::Equal(Global(var::version_release), RValue(0))) DebugKeys(self, other);
  QueueEntry(self, other);
  if (kvc::Equal(kvc::CallDirect(kvl_Script_cauldron_is_moving, self, other), RValue(0)))
    ApplyGravity(self, other);
  StirCursor(self, other);

  if (kvc::Less(RValue(0), Val(self, var::cauldron_stir_wait))) {
    Let(self, var::cauldron_stir_wait, Val(self, var::cauldron_stir_wait) - 1);
    return result;
  }
  if (kvc::Equal(Val(self, var::cauldron_cursor_xx), RValue(-1)) ||
      kvc::Equal(Val(self, var::cauldron_cursor_yy), RValue(-1)))
    return result;
  if (!Pressed(self, other)) return result;

  Stir(self, other);
  if (kvc::Less(Val(self, var::cauldron_stir_count_target), Val(self, var::cauldron_stir_count)))
    Mix(self, other);
  return result;
}
