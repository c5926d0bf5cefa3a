// The brewing manager's step: the brew's clock, its start on the timer, and the stations
// with the item in the hand. Past the clock, nothing runs while the pointer rests on the
// book or an antidote pop-up is open, so a held item then neither follows nor drops.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

using namespace philtrone::brew;

namespace {

constexpr double kMicroseconds = 1000000;

RValue Ease(const kvc::Self& me, const kvc::Var& value, const kvc::Var& target) {
  return me.Script(kvl_Script_lerp2, me[value], me[target], 0.5);
}

void EaseHome(const kvc::Self& me, const kvc::Var& posx, const kvc::Var& posy, const kvc::Var& x,
              const kvc::Var& y) {
  me[posx] = Ease(me, posx, x);
  me[posy] = Ease(me, posy, y);
}

// Every whole second of frame time takes one off the counter; once it is spent, each further
// second brings up the game-over unless one is already showing.
void Clock(const kvc::Self& me) {
  if (!me[var::timer_started] || me[var::timer_pause]) return;
  me[var::timer_accumulated] += me[var::delta_time];
  while (!(me[var::timer_accumulated] < kMicroseconds)) {
    me[var::timer_counter] -= 1;
    me[var::timer_accumulated] -= kMicroseconds;
    if (me[var::timer_counter] < 0) {
      me[var::timer_counter] = 0.0;
      if (!me(fn::instance_exists, double(kGameover)))
        me(fn::instance_create_depth, 0.0, 0.0, -199.0, double(kGameover));
    }
  }
}

bool OnTimer(const kvc::Self& me) {
  const RValue mx = me[gv::mouse_x], my = me[gv::mouse_y];
  const RValue middle = me.Global(var::screen_w) / 2.0;
  return kvc::Less(middle - 16, mx) && kvc::Less(mx, middle + 16) && kvc::Less(RValue(16), my) &&
         kvc::Less(my, RValue(48));
}

// Releasing the button on the timer drinks a random poison, tells its symptoms and empties
// the cauldron; the queue, the decanter and the hand stay as they are.
void StartBrew(const kvc::Self& me) {
  if (me[var::timer_started] || !me[var::tutorial_1] || !OnTimer(me)) return;
  me[var::timer_hovered] = 1.0;
  if (!Released(me)) return;
  me[var::timer_started] = 1.0;
  me[var::poison_taken] = me(fn::irandom_range, 16.0, 19.0);
  OpenSpeech(me, me[var::poison_taken]);
  for (me[gv::i] = 0.0; me[gv::i] < me.Global(gv::cauldron_w); me[gv::i] += 1)
    for (me[gv::j] = 0.0; me[gv::j] < me.Global(gv::cauldron_h); me[gv::j] += 1) {
      DestroyInstance(me, Cell(me, me[gv::i], me[gv::j]));
      SetCell(me, me[gv::i], me[gv::j], kNoone);
    }
}

// Picking up remembers the tile corner less the cursor, lifted by 2 pixels.
void PickUp(const kvc::Self& me, const RValue& item, int64_t origin, const kvc::Var& x,
            const kvc::Var& y) {
  Play(me, kSoundPick);
  me[var::object_held] = item;
  me[var::object_held_origin] = Value_Int64(origin);
  me[var::object_held_offx] = me[x] - me[var::cursor_x] + 2;
  me[var::object_held_offy] = me[y] - me[var::cursor_y] + 2;
}

// The arrows cycle the offered ingredient through 0 to 5; the tile hands it out. Each test
// stands on its own.
void Storage(const kvc::Self& me) {
  if (!Pressed(me)) return;
  const RValue px = me[var::picker_x], py = me[var::picker_y];
  if (InTile(me, px - Tile(), py)) {
    Play(me, kSoundBack);
    me[var::picker_ingredient] -= 1;
    if (me[var::picker_ingredient] < 0) me[var::picker_ingredient] = 5.0;
  }
  if (InTile(me, px + Tile(), py)) {
    Play(me, kSoundForward);
    me[var::picker_ingredient] += 1;
    if (5 < me[var::picker_ingredient]) me[var::picker_ingredient] = 0.0;
  }
  if (InTile(me, px, py)) PickUp(me, me[var::picker_ingredient], 0, var::picker_x, var::picker_y);
}

void Trash(const kvc::Self& me) {
  if (IsNoItem(me[var::trash_ingredient])) return;
  EaseHome(me, var::trash_posx, var::trash_posy, var::trash_x, var::trash_y);
  if (me[var::trash_posx] == me[var::trash_x] && me[var::trash_posy] == me[var::trash_y])
    me[var::trash_ingredient] = NoItem();
}

// The pour queues every essence when the grid's free cells can take them all; it does not
// count essences still waiting in the queue.
void Pour(const kvc::Self& me) {
  Play(me, kSoundPour);
  const RValue count = me(fn::array_length, me[var::decanter_list]);
  const RValue room = me.Script(kvl_Script_cauldron_total_remaining, me[var::cauldron]);
  if (kvc::Less(room, count)) {
    Log(me, "Not enough space in the cauldron!");
    return;
  }
  me[var::decanter_ingredient] = NoItem();
  EachDecanted(me, [&](const RValue&, const RValue& essence) {
    me(fn::ds_list_add, me[var::cauldron_queue], essence);
  });
  me[var::decanter_list] = kNoone;
}

void Decanter(const kvc::Self& me) {
  if (IsNoItem(me[var::decanter_ingredient])) {
    me[var::decanter_list] = kNoone;
    return;
  }
  const RValue dx = me[var::decanter_x], dy = me[var::decanter_y];
  // The decanter keeps its ingredient while it is in the hand.
  if (Pressed(me) && InTile(me, dx, dy))
    PickUp(me, me[var::decanter_ingredient], 1, var::decanter_x, var::decanter_y);
  EaseHome(me, var::decanter_posx, var::decanter_posy, var::decanter_x, var::decanter_y);
  me[var::decanter_list] = me.Script(kvl_Script_get_decant, me[var::decanter_ingredient]);
  if (Pressed(me) && InTile(me, dx, dy + Tile())) Pour(me);
}

// Where the held item is drawn: the hand's position plus the grab offset.
RValue DropX(const kvc::Self& me) {
  return me[var::object_held_posx] + me[var::object_held_offx];
}
RValue DropY(const kvc::Self& me) {
  return me[var::object_held_posy] + me[var::object_held_offy];
}

RValue HeldText(const kvc::Self& me, const char* after) {
  return RValue("Ingredient type ") + me(fn::string, me[var::object_held]) + RValue(after);
}

// In every frame with the button up the hand lets go: into the trash, into an empty
// decanter, or back to the station the item came from, which glides it home.
void Drop(const kvc::Self& me) {
  const bool holding = !IsNoItem(me[var::object_held]);
  const RValue origin = me[var::object_held_origin];
  if (holding && InTile(me, me[var::trash_x], me[var::trash_y])) {
    Play(me, kSoundDrop);
    Log(me, HeldText(me, " destroyed."));
    me[var::trash_ingredient] = me[var::object_held];
    me[var::trash_posx] = DropX(me);
    me[var::trash_posy] = DropY(me);
    if (kvc::Equal(origin, RValue(1))) me[var::decanter_ingredient] = NoItem();
  } else if (holding && InTile(me, me[var::decanter_x], me[var::decanter_y])) {
    Play(me, kSoundDrop);
    if (IsNoItem(me[var::decanter_ingredient])) {
      Log(me, HeldText(me, " deposited in decanter."));
      me[var::decanter_ingredient] = me[var::object_held];
      me[var::decanter_posx] = DropX(me);
      me[var::decanter_posy] = DropY(me);
    } else {
      Log(me, "Decanter is not empty!");
    }
  } else if (kvc::Equal(origin, RValue(0))) {
    me[var::picker_posx] = DropX(me);
    me[var::picker_posy] = DropY(me);
  } else if (kvc::Equal(origin, RValue(1))) {
    me[var::decanter_posx] = DropX(me);
    me[var::decanter_posy] = DropY(me);
  }
  me[var::object_held] = NoItem();
  me[var::object_held_origin] = EmptyHand();
}

}  // namespace

RValue& kvl_Object_o_BrewManager_Step_0(CInstance* self, CInstance* other, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_BrewManager_Step_0", self, result);
  kvc::Self me(self, other);
  Clock(me);
  me[var::timer_hovered] = 0.0;
  if (me[var::book_hover] || !IsNoone(me[var::antidode_ready])) return result;

  StartBrew(me);
  Storage(me);
  EaseHome(me, var::picker_posx, var::picker_posy, var::picker_x, var::picker_y);
  Trash(me);
  Decanter(me);
  if (!IsNoItem(me[var::object_held])) {
    me[var::object_held_posx] = me[var::cursor_x];
    me[var::object_held_posy] = me[var::cursor_y];
  }
  if (Down(me)) return result;
  Drop(me);
  return result;
}
