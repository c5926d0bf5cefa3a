// What the brewing manager's events share: the manager's own variables, the built-ins they
// call, and a few small helpers that keep each event reading like its script.
#pragma once
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/philtrone/philtrone_vars.h"
#include "game/program_code.h"
#include "vm/compiled.h"

namespace philtrone::brew {

// The game's shared variables (globals, built-ins, the cauldron scripts' counters).
namespace gv = philtrone::var;

namespace var {
// The manager's variables, in the order its create event sets them.
extern kvc::Var tutorial_0, tutorial_1, cursor_x, cursor_y, object_held, object_held_origin,
    object_held_posx, object_held_posy, object_held_offx, object_held_offy, picker_x, picker_y,
    picker_posx, picker_posy, picker_ingredient, decanter_x, decanter_y, decanter_ingredient,
    decanter_posx, decanter_posy, decanter_list, trash_ingredient, trash_x, trash_y, trash_posx,
    trash_posy, cauldron, cauldron_queue, cauldron_cursor_w, cauldron_cursor_h, cauldron_cursor_xx,
    cauldron_cursor_yy, cauldron_cursor_xx_last, cauldron_cursor_yy_last, cauldron_stir_wait,
    cauldron_stir_wait_max, cauldron_stir_count, cauldron_stir_count_target, cauldron_stir_list,
    cauldron_stir_anim, antidode_ready, poison_taken, book_hover, book_held, book_x, book_y, book_w,
    book_h, book_offx, book_offy, book_page, book_page_max, book_turn_left, book_turn_right,
    timer_started, timer_hovered, timer_counter, timer_accumulated, timer_pause, tutorial_move_book;
// Globals, built-in variables and the variables of other objects that the events touch.
extern kvc::Var screen_w, version_release, delta_time, bbox_left, bbox_right, bbox_top, bbox_bottom,
    ingredient, antidote, antidote_needed;
}  // namespace var

namespace fn {
extern kvc::Builtin ds_grid_create, ds_grid_destroy, ds_list_create, ds_list_destroy, ds_list_add,
    ds_list_size, ds_list_find_value, ds_list_delete, ds_list_clear, mouse_check_button,
    mouse_check_button_pressed, mouse_check_button_released, keyboard_check_released,
    audio_play_sound, instance_exists, instance_destroy, irandom_range, array_length, choose, min,
    max, floor, event_inherited;
using philtrone::fn::ds_grid_get;
using philtrone::fn::ds_grid_set;
using philtrone::fn::instance_create_depth;
using philtrone::fn::string;
}  // namespace fn

// The game's objects by index, and noone, for the events' use.
using philtrone::kBrewCauldron;
using philtrone::kBrewDecanter;
using philtrone::kBrewElement;
using philtrone::kBrewIngredientPicker;
using philtrone::kBrewTrash;
using philtrone::kGameover;
using philtrone::kNoone;
using philtrone::kPopup;
using philtrone::kSpeech;

// Sounds of the brewing screen by index.
enum Sound : int {
  kSoundBack = 0,
  kSoundPour = 1,
  kSoundStir = 2,
  kSoundPick = 3,
  kSoundDrop = 4,
  kSoundForward = 5,
};

// The "nothing here" item and the empty hand's origin.
inline RValue NoItem() {
  return Value_Int64(20);
}
inline RValue EmptyHand() {
  return Value_Int64(6);
}

inline bool IsNoone(const RValue& v) {
  return kvc::Equal(v, RValue(kNoone));
}
inline bool IsNoItem(const RValue& v) {
  return kvc::Equal(v, RValue(20));
}

// The side of a station tile and of a cauldron cell.
inline RValue Tile() {
  return kvc::Get(kvc::Global(), gv::tilesize);
}

// For k from 0 while k < array_length(decanter_list): body(element k). The counter is the
// manager's k, as the events' loops leave it.
template <typename Body>
void EachDecanted(const kvc::Self& me, Body body) {
  for (me[gv::k] = 0.0; me[gv::k] < me(fn::array_length, me[var::decanter_list]); me[gv::k] += 1) {
    const RValue list = me[var::decanter_list], k = me[gv::k];
    body(k, *Array_Entry(list.arr, int32_t(RValue_ToReal(&k))));
  }
}

// audio_play_sound(sound, priority, false).
void Play(const kvc::Self& me, int sound, double priority = 64);
// call_speech(id): the speech box with that dialogue.
void OpenSpeech(const kvc::Self& me, const RValue& id);
// The game's log script.
void Log(const kvc::Self& me, const RValue& text);
// mouse_in_tile(x, y).
bool InTile(const kvc::Self& me, const RValue& x, const RValue& y);
// The left button went down, is down, went up in this frame.
bool Pressed(const kvc::Self& me);
bool Down(const kvc::Self& me);
bool Released(const kvc::Self& me);
// A cell of the cauldron grid by column and row, and its write.
kvc::Value Cell(const kvc::Self& me, const RValue& column, const RValue& row);
void SetCell(const kvc::Self& me, const RValue& column, const RValue& row, const RValue& value);
// Destroys the instance an id names (a with-block over the id; nothing for noone).
void DestroyInstance(const kvc::Self& me, const RValue& id);

}  // namespace philtrone::brew
