// The brewing manager's step: the brew's clock, its start on the timer, and the stations
// with the item in the hand. Past the clock, nothing runs while the pointer rests on the
// book or an antidote pop-up is open, so a held item then neither follows nor drops.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

using namespace philtrone::brew;

namespace {

constexpr double kMicroseconds = 1000000;

RValue Ease(CInstance* self, CInstance* other, const kvc::Var& value, const kvc::Var& target) {
  return kvc::CallDirect(kvl_Script_lerp2, self, other, Val(self, value), Val(self, target), 0.5);
}

void EaseHome(CInstance* self, CInstance* other, const kvc::Var& posx, const kvc::Var& posy,
              const kvc::Var& x, const kvc::Var& y) {
  Let(self, posx, Ease(self, other, posx, x));
  Let(self, posy, Ease(self, other, posy, y));
}

// Every whole second of frame time takes one off the counter; once it is spent, each further
// second brings up the game-over unless one is already showing.
void Clock(CInstance* self, CInstance* other) {
  if (!Is(self, var::timer_started) || Is(self, var::timer_pause)) return;
  Let(self, var::timer_accumulated, Val(self, var::timer_accumulated) + Val(self, var::delta_time));
  while (!kvc::Less(Val(self, var::timer_accumulated), RValue(kMicroseconds))) {
    Let(self, var::timer_counter, Val(self, var::timer_counter) - 1);
    Let(self, var::timer_accumulated, Val(self, var::timer_accumulated) - kMicroseconds);
    if (kvc::Less(Val(self, var::timer_counter), RValue(0))) {
      Let(self, var::timer_counter, 0.0);
      if (!kvc::Truth(kvc::Call(fn::instance_exists, self, other, double(kGameover))))
        kvc::Call(fn::instance_create_depth, self, other, 0.0, 0.0, -199.0, double(kGameover));
    }
  }
}

bool OnTimer(CInstance* self) {
  const RValue mx = Val(self, gv::mouse_x), my = Val(self, gv::mouse_y);
  const RValue middle = Global(var::screen_w) / 2.0;
  return kvc::Less(middle - 16, mx) && kvc::Less(mx, middle + 16) && kvc::Less(RValue(16), my) &&
         kvc::Less(my, RValue(48));
}

// Releasing the button on the timer drinks a random poison, tells its symptoms and empties
// the cauldron; the queue, the decanter and the hand stay as they are.
void StartBrew(CInstance* self, CInstance* other) {
  if (Is(self, var::timer_started) || !Is(self, var::tutorial_1) || !OnTimer(self)) return;
  Let(self, var::timer_hovered, 1.0);
  if (!Released(self, other)) return;
  Let(self, var::timer_started, 1.0);
  Let(self, var::poison_taken, kvc::Call(fn::irandom_range, self, other, 16.0, 19.0));
  OpenSpeech(self, other, Val(self, var::poison_taken));
  for (Let(self, gv::i, 0.0); kvc::Less(Val(self, gv::i), Global(gv::cauldron_w));
       Let(self, gv::i, Val(self, gv::i) + 1))
    for (Let(self, gv::j, 0.0); kvc::Less(Val(self, gv::j), Global(gv::cauldron_h));
         Let(self, gv::j, Val(self, gv::j) + 1)) {
      DestroyInstance(self, other, Cell(self, other, Val(self, gv::i), Val(self, gv::j)));
      SetCell(self, other, Val(self, gv::i), Val(self, gv::j), kNoone);
    }
}

// Picking up remembers the tile corner less the cursor, lifted by 2 pixels.
void PickUp(CInstance* self, CInstance* other, const RValue& item, int64_t origin,
            const kvc::Var& x, const kvc::Var& y) {
  Play(self, other, kSoundPick);
  Let(self, var::object_held, item);
  Let(self, var::object_held_origin, Value_Int64(origin));
  Let(self, var::object_held_offx, Val(self, x) - Val(self, var::cursor_x) + 2);
  Let(self, var::object_held_offy, Val(self, y) - Val(self, var::cursor_y) + 2);
}

// The arrows cycle the offered ingredient through 0 to 5; the tile hands it out. Each test
// stands on its own.
void Storage(CInstance* self, CInstance* other) {
  if (!Pressed(self, other)) return;
  const RValue px = Val(self, var::picker_x), py = Val(self, var::picker_y);
  if (InTile(self, other, px - Tile(), py)) {
    Play(self, other, kSoundBack);
    Let(self, var::picker_ingredient, Val(self, var::picker_ingredient) - 1);
    if (kvc::Less(Val(self, var::picker_ingredient), RValue(0)))
      Let(self, var::picker_ingredient, 5.0);
  }
  if (InTile(self, other, px + Tile(), py)) {
    Play(self, other, kSoundForward);
    Let(self, var::picker_ingredient, Val(self, var::picker_ingredient) + 1);
    if (kvc::Less(RValue(5), Val(self, var::picker_ingredient)))
      Let(self, var::picker_ingredient, 0.0);
  }
  if (InTile(self, other, px, py))
    PickUp(self, other, Val(self, var::picker_ingredient), 0, var::picker_x, var::picker_y);
}

void Trash(CInstance* self, CInstance* other) {
  if (IsNoItem(Val(self, var::trash_ingredient))) return;
  EaseHome(self, other, var::trash_posx, var::trash_posy, var::trash_x, var::trash_y);
  if (kvc::Equal(Val(self, var::trash_posx), Val(self, var::trash_x)) &&
      kvc::Equal(Val(self, var::trash_posy), Val(self, var::trash_y)))
    Let(self, var::trash_ingredient, NoItem());
}

// The pour queues every essence when the grid's free cells can take them all; it does not
// count essences still waiting in the queue.
void Pour(CInstance* self, CInstance* other) {
  Play(self, other, kSoundPour);
  const RValue count = kvc::Call(fn::array_length, self, other, Val(self, var::decanter_list));
  const RValue room = kvc::CallDirect(kvl_Script_cauldron_total_remaining, self, other,
                                      Val(self, var::cauldron));
  if (kvc::Less(room, count)) {
    Log(self, other, "Not enough space in the cauldron!");
    return;
  }
  Let(self, var::decanter_ingredient, NoItem());
  EachDecanted(self, other, [&](const RValue&, const RValue& essence) {
    kvc::Call(fn::ds_list_add, self, other, Val(self, var::cauldron_queue), essence);
  });
  Let(self, var::decanter_list, kNoone);
}

void Decanter(CInstance* self, CInstance* other) {
  if (IsNoItem(Val(self, var::decanter_ingredient))) {
    Let(self, var::decanter_list, kNoone);
    return;
  }
  const RValue dx = Val(self, var::decanter_x), dy = Val(self, var::decanter_y);
  // The decanter keeps its ingredient while it is in the hand.
  if (Pressed(self, other) && InTile(self, other, dx, dy))
    PickUp(self, other, Val(self, var::decanter_ingredient), 1, var::decanter_x, var::decanter_y);
  EaseHome(self, other, var::decanter_posx, var::decanter_posy, var::decanter_x, var::decanter_y);
  Let(self, var::decanter_list,
      kvc::CallDirect(kvl_Script_get_decant, self, other, Val(self, var::decanter_ingredient)));
  if (Pressed(self, other) && InTile(self, other, dx, dy + Tile())) Pour(self, other);
}

// Where the held item is drawn: the hand's position plus the grab offset.
RValue DropX(CInstance* self) {
  return Val(self, var::object_held_posx) + Val(self, var::object_held_offx);
}
RValue DropY(CInstance* self) {
  return Val(self, var::object_held_posy) + Val(self, var::object_held_offy);
}

RValue HeldText(CInstance* self, CInstance* other, const char* after) {
  return RValue("Ingredient type ") +
         kvc::Call(fn::string, self, other, Val(self, var::object_held)) + RValue(after);
}

// In every frame with the button up the hand lets go: into the trash, into an empty
// decanter, or back to the station the item came from, which glides it home.
void Drop(CInstance* self, CInstance* other) {
  const bool holding = !IsNoItem(Val(self, var::object_held));
  const RValue origin = Val(self, var::object_held_origin);
  if (holding && InTile(self, other, Val(self, var::trash_x), Val(self, var::trash_y))) {
    Play(self, other, kSoundDrop);
    Log(self, other, HeldText(self, other, " destroyed."));
    Let(self, var::trash_ingredient, Val(self, var::object_held));
    Let(self, var::trash_posx, DropX(self));
    Let(self, var::trash_posy, DropY(self));
    if (kvc::Equal(origin, RValue(1))) Let(self, var::decanter_ingredient, NoItem());
  } else if (holding &&
             InTile(self, other, Val(self, var::decanter_x), Val(self, var::decanter_y))) {
    Play(self, other, kSoundDrop);
    if (IsNoItem(Val(self, var::decanter_ingredient))) {
      Log(self, other, HeldText(self, other, " deposited in decanter."));
      Let(self, var::decanter_ingredient, Val(self, var::object_held));
      Let(self, var::decanter_posx, DropX(self));
      Let(self, var::decanter_posy, DropY(self));
    } else {
      Log(self, other, "Decanter is not empty!");
    }
  } else if (kvc::Equal(origin, RValue(0))) {
    Let(self, var::picker_posx, DropX(self));
    Let(self, var::picker_posy, DropY(self));
  } else if (kvc::Equal(origin, RValue(1))) {
    Let(self, var::decanter_posx, DropX(self));
    Let(self, var::decanter_posy, DropY(self));
  }
  Let(self, var::object_held, NoItem());
  Let(self, var::object_held_origin, EmptyHand());
}

}  // namespace

RValue& kvl_Object_o_BrewManager_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_BrewManager_Step_0", self, result);
  Clock(self, other);
  Let(self, var::timer_hovered, 0.0);
  if (Is(self, var::book_hover) || !IsNoone(Val(self, var::antidode_ready))) return result;

  StartBrew(self, other);
  Storage(self, other);
  EaseHome(self, other, var::picker_posx, var::picker_posy, var::picker_x, var::picker_y);
  Trash(self, other);
  Decanter(self, other);
  if (!IsNoItem(Val(self, var::object_held))) {
    Let(self, var::object_held_posx, Val(self, var::cursor_x));
    Let(self, var::object_held_posy, Val(self, var::cursor_y));
  }
  if (Down(self, other)) return result;
  Drop(self, other);
  return result;
}
