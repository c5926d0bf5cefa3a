// The instance variables of the brew manager's events.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

namespace philtrone::brew {

namespace var {
// The header declares these extern, so each needs exactly one definition, and a missing one fails
// at link time. They are objects with constructors at namespace scope, so static initialisers in
// other files cannot count on them being ready.
kvc::Var tutorial_0("tutorial_0"), tutorial_1("tutorial_1"), cursor_x("cursor_x"),
    cursor_y("cursor_y"), object_held("object_held"), object_held_origin("object_held_origin"),
    object_held_posx("object_held_posx"), object_held_posy("object_held_posy"),
    object_held_offx("object_held_offx"), object_held_offy("object_held_offy"),
    picker_x("picker_x"), picker_y("picker_y"), picker_posx("picker_posx"),
    picker_posy("picker_posy"), picker_ingredient("picker_ingredient"), decanter_x("decanter_x"),
    decanter_y("decanter_y"), decanter_ingredient("decanter_ingredient"),
    decanter_posx("decanter_posx"), decanter_posy("decanter_posy"), decanter_list("decanter_list"),
    trash_ingredient("trash_ingredient"), trash_x("trash_x"), trash_y("trash_y"),
    trash_posx("trash_posx"), trash_posy("trash_posy"), cauldron("cauldron"),
    cauldron_queue("cauldron_queue"), cauldron_cursor_w("cauldron_cursor_w"),
    cauldron_cursor_h("cauldron_cursor_h"), cauldron_cursor_xx("cauldron_cursor_xx"),
    cauldron_cursor_yy("cauldron_cursor_yy"), cauldron_cursor_xx_last("cauldron_cursor_xx_last"),
    cauldron_cursor_yy_last("cauldron_cursor_yy_last"), cauldron_stir_wait("cauldron_stir_wait"),
    cauldron_stir_wait_max("cauldron_stir_wait_max"), cauldron_stir_count("cauldron_stir_count"),
    cauldron_stir_count_target("cauldron_stir_count_target"),
    cauldron_stir_list("cauldron_stir_list"), cauldron_stir_anim("cauldron_stir_anim"),
    antidode_ready("antidode_ready"), poison_taken("poison_taken"), book_hover("book_hover"),
    book_held("book_held"), book_x("book_x"), book_y("book_y"), book_w("book_w"), book_h("book_h"),
    book_offx("book_offx"), book_offy("book_offy"), book_page("book_page"),
    book_page_max("book_page_max"), book_turn_left("book_turn_left"),
    book_turn_right("book_turn_right"), timer_started("timer_started"),
    timer_hovered("timer_hovered"), timer_counter("timer_counter"),
    timer_accumulated("timer_accumulated"), timer_pause("timer_pause"),
    tutorial_move_book("tutorial_move_book");
// A handle does not fix whose variable is meant; the expression around it does. The events read
// screen_w and version_release through me.Global, but delta_time through me[...].
kvc::Var screen_w("screen_w"), version_release("version_release"), delta_time("delta_time"),
    bbox_left("bbox_left"), bbox_right("bbox_right"), bbox_top("bbox_top"),
    bbox_bottom("bbox_bottom"), ingredient("ingredient"), antidote("antidote"),
    antidote_needed("antidote_needed");
}  // namespace var

namespace fn {
// ds_grid_get, ds_grid_set, instance_create_depth and string are absent because the header brings
// them in from philtrone::fn with using declarations; defining them again here would conflict.
kvc::Builtin ds_grid_create("ds_grid_create"), ds_grid_destroy("ds_grid_destroy"),
    ds_list_create("ds_list_create"), ds_list_destroy("ds_list_destroy"),
    ds_list_add("ds_list_add"), ds_list_size("ds_list_size"),
    ds_list_find_value("ds_list_find_value"), ds_list_delete("ds_list_delete"),
    ds_list_clear("ds_list_clear"), mouse_check_button("mouse_check_button"),
    mouse_check_button_pressed("mouse_check_button_pressed"),
    mouse_check_button_released("mouse_check_button_released"),
    keyboard_check_released("keyboard_check_released"), audio_play_sound("audio_play_sound"),
    instance_exists("instance_exists"), instance_destroy("instance_destroy"),
    irandom_range("irandom_range"), array_length("array_length"), choose("choose"), min("min"),
    max("max"), floor("floor"), event_inherited("event_inherited");
}  // namespace fn

void Play(const kvc::Self& me, int sound, double priority) {
  // The sound index goes over as a real, and the last 0.0 turns looping off. The returned handle
  // is dropped, so a caller cannot stop this one playback later.
  me(fn::audio_play_sound, double(sound), priority, 0.0);
}

void OpenSpeech(const kvc::Self& me, const RValue& id) {
  // The create event passes -1; StartBrew passes the poison it has just drawn, 16 to 19.
  me.Script(kvl_Script_call_speech, id);
}

void Log(const kvc::Self& me, const RValue& text) {
  me.Script(kvl_Script_log, text);
}

bool InTile(const kvc::Self& me, const RValue& x, const RValue& y) {
  // No pointer position is passed, so the script finds it itself. Callers give the same x and y at
  // which the tile's sprite is drawn.
  return bool(me.Script(kvl_Script_mouse_in_tile, x, y));
}

bool Pressed(const kvc::Self& me) {
  // Button 1 is the left one. A press holds for one frame, during which Storage and Decanter can
  // both see it.
  return bool(me(fn::mouse_check_button_pressed, 1.0));
}
bool Down(const kvc::Self& me) {
  // This stays true from the press until the release, so the step returns before Drop on the very
  // frame an item is picked up.
  return bool(me(fn::mouse_check_button, 1.0));
}
bool Released(const kvc::Self& me) {
  return bool(me(fn::mouse_check_button_released, 1.0));
}

kvc::Value Cell(const kvc::Self& me, const RValue& column, const RValue& row) {
  // The column goes first, as ds_grid_get expects. The grid exists from the create event until
  // room end, and an empty cell holds kNoone.
  return me(philtrone::fn::ds_grid_get, me[var::cauldron], column, row);
}

void SetCell(const kvc::Self& me, const RValue& column, const RValue& row, const RValue& value) {
  // This replaces the stored id and leaves the old instance alive, so StartBrew destroys the
  // cell's instance before writing kNoone.
  me(philtrone::fn::ds_grid_set, me[var::cauldron], column, row, value);
}

void DestroyInstance(const kvc::Self& me, const RValue& id) {
  CInstance* self = me.Instance();
  CInstance* other = me.OtherInstance();
  // instance_destroy is called without an argument and so acts on the current self. The loop
  // therefore works on local copies of the two pointers, leaving the caller's me on the manager.
  kvc::Self each(self, other);
  for (kvc::With w(self, other, id); w.Next();) each(fn::instance_destroy);
}

}  // namespace philtrone::brew
