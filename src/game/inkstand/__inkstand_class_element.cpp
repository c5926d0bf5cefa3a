// The text element: one marked-up text with every setting that decides how it is laid
// out, drawn, animated and revealed. Its constructor registers it in the element cache
// and runs the default template on it; its methods live once in the class's statics,
// the prototype of every element, and run with the element they were read from as self.
#include <initializer_list>
#include <string>

#include "core/value_convert.h"
#include "core/value_ops.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_helpers.h"
#include "game/inkstand/inkstand_typewriter_names.h"

using namespace inkstand;
// The element binds its model look-up under the generator's name for it, and its
// typewriter step and visited-event literal under the typewriter's.
namespace inkstand::member {
using inkstand::gen::member::__get_model;
using inkstand::tw::member::___struct___4;
using inkstand::tw::member::__update_typewriter;
}  // namespace inkstand::member

#define KVL_VISITED_LITERAL \
  kvl_Script____struct___4___inkstand_class_element_kvl_GlobalScript___inkstand_class_element

RValue& kvl_GlobalScript___inkstand_class_element(CInstance* self, CInstance*, RValue& result, int,
                                                  RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_class_element", self, result);
  frame.Line(1);
  kvc::BindConstructor(self, global::__inkstand_class_element, kvl_Script___inkstand_class_element);
  return result;
}

namespace {

// The live, unflushed element that a weak reference of the element cache still holds,
// or undefined.
RValue LiveElement(const kvc::Self& me, const RValue& entry) {
  if (kvc::Equal(entry, kvc::Undefined())) return RValue();
  if (!me(fn::weak_ref_alive, entry)) return RValue();
  const kvc::Value element = kvc::Value(entry)[member::ref];
  if (element[member::flushed]) return RValue();
  return element;
}

// Enters self in the element cache under its cache name.
void Register(CInstance* self, CInstance* other, const RValue& name) {
  kvc::Self me(self, other);
  me(fn::ds_map_set, me.Global(global::__inkstand_ecache_dict), name,
     me(fn::weak_ref_create, kvc::Self(self)));
  me(fn::ds_list_add, me.Global(global::__inkstand_ecache_list), kvc::Self(self));
  me(fn::ds_list_add, me.Global(global::__inkstand_ecache_name_list), name);
}

// A colour argument as a colour number: a name is looked up among the library's colours.
// False when the name has none (after the error, should the error report return).
bool ColourValue(const kvc::Self& me, RValue* colour) {
  if (!me(fn::is_string, *colour)) return true;
  const RValue colours = me.Global(global::__inkstand_colours);
  if (!me(fn::ds_map_exists, colours, *colour)) {
    me.Script(kvl_Script___inkstand_error, "Colour name \"", *colour, "\" not recognised");
    return false;
  }
  *colour = me(fn::ds_map_find_value, colours, *colour);
  return true;
}

// blend and fog: a colour (number or name) and an alpha, stored as passed; an unknown
// colour name changes neither.
void SetColourAndAlpha(CInstance* self, CInstance* other, int argc, RValue** args,
                       const kvc::Var& colourField, const kvc::Var& alphaField) {
  kvc::Self me(self, other);
  RValue colour = kvc::Arg(argc, args, 0);
  if (!ColourValue(me, &colour)) return;
  kvc::Holder hold(self);
  me[colourField] = colour;
  me[alphaField] = kvc::Arg(argc, args, 1);
}

void MarkDirty(const kvc::Self& me) {
  me[member::model_cache_name_dirty] = 1;
}

// A model setting: stored, and the model cache name marked dirty, only when it changed.
void SetModelSetting(const kvc::Self& me, const kvc::Var& field, const RValue& value) {
  if (value == me[field]) return;
  MarkDirty(me);
  me[field] = value;
}

// Stores the arguments, in order, into the fields; a missing argument as undefined.
void StoreArguments(const kvc::Self& me, std::initializer_list<const kvc::Var*> fields, int argc,
                    RValue** args) {
  kvc::Holder hold(me.Instance());
  int i = 0;
  for (const kvc::Var* field : fields) me[*field] = kvc::Arg(argc, args, i++);
}

// An effect setter: its arguments into its run of animation_array, in place.
void StoreEffect(const kvc::Self& me, int first, int count, int argc, RValue** args) {
  const RValue array = me[member::animation_array];
  for (int i = 0; i < count; ++i) me(fn::array_set, array, first + i, kvc::Arg(argc, args, i));
}

// The argument at i when it is passed and not undefined, else the default.
RValue ArgOr(int argc, RValue** args, int i, const RValue& otherwise) {
  const RValue& value = kvc::Arg(argc, args, i);
  return i < argc && !kvc::Equal(value, kvc::Undefined()) ? value : otherwise;
}

// wrap and fit_to_box: the four wrap fields compared together and stored together. A
// missing or undefined height is no limit (-1) for both.
void SetWrap(const kvc::Self& me, int argc, RValue** args, double noPages) {
  const RValue values[4] = {kvc::Arg(argc, args, 0), ArgOr(argc, args, 1, -1),
                            ArgOr(argc, args, 2, 0), noPages};
  const kvc::Var* const fields[4] = {&member::wrap_max_width, &member::wrap_max_height,
                                     &member::wrap_per_char, &member::wrap_no_pages};
  bool same = true;
  for (int i = 0; i < 4 && same; ++i) same = values[i] == me[*fields[i]];
  if (same) return;
  MarkDirty(me);
  for (int i = 0; i < 4; ++i) me[*fields[i]] = values[i];
}

}  // namespace

// function __inkstand_class_element(_string, _unique_id) constructor
// {
//     static overwrite = function(...) { ... } ... (the methods, bound once)
//     text = _string; unique_id = _unique_id; cache_name = _string + ":" + _unique_id;
//     (a live, unflushed holder of the name is flushed with a warning)
//     ds_map_set(global.__inkstand_ecache_dict, cache_name, weak_ref_create(self));
//     ds_list_add(global.__inkstand_ecache_list, self);
//     ds_list_add(global.__inkstand_ecache_name_list, cache_name);
//     flushed = false; ... (every field with its first value)
//     script_execute(__inkstand_config_default_template);
// }
RValue& kvl_Script___inkstand_class_element(CInstance* self, CInstance* other, RValue& result,
                                            int argc, RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_class_element", self, result);
  kvc::Self me(self, other);
  kvc::Constructor constructor(self, "kvl_Script___inkstand_class_element",
                               kvl_Script___inkstand_class_element_CodeId.id);
#define KVL_BIND_ELEMENT_METHOD(X, name, number) \
  constructor.StaticMethod(member::name, KVL_METHOD(__inkstand_class_element, number));
  INKSTAND_ELEMENT_METHODS(KVL_BIND_ELEMENT_METHOD, )
#undef KVL_BIND_ELEMENT_METHOD
  StoreLiteral(kvl_Script___inkstand_class_element_CodeId.id, member::___struct___4,
               KVL_VISITED_LITERAL);

  kvc::Holder hold(self);
  const RValue& text = kvc::Arg(argc, args, 0);
  const RValue& uniqueId = kvc::Arg(argc, args, 1);
  frame.Line(10);
  me[member::text] = text;
  frame.Line(11);
  me[member::unique_id] = uniqueId;
  frame.Line(12);
  const RValue name = ElementKey(text, uniqueId);
  me[member::cache_name] = name;

  frame.Line(14);
  const RValue holder =
      LiveElement(me, me(fn::ds_map_find_value, me.Global(global::__inkstand_ecache_dict), name));
  if (!kvc::Equal(holder, kvc::Undefined())) {
    frame.Line(16);
    me.Script(kvl_Script___inkstand_trace, "Warning! Flushing element \"", name,
              "\" due to cache name collision");
    frame.Line(17);
    CallMember(self, other, holder, member::flush);
  }
  frame.Line(20);
  Register(self, other, name);

  const RValue undefined;
  const RValue now = me.Global(builtin::current_time);
  auto set = [&](const kvc::Var& field, const RValue& value) { me[field] = value; };
  auto zeros = [&](int count) { return me(fn::array_create, count, 0); };
  frame.Line(25);
  set(member::flushed, 0);
  set(member::model_cache_name_dirty, 1);
  set(member::model_cache_name, undefined);
  set(member::model, undefined);
  set(member::last_drawn, now);
  set(member::freeze, 0);
  frame.Line(32);
  set(member::starting_font, me.Global(global::__inkstand_default_font));
  set(member::starting_colour, 16777215);
  set(member::starting_halign, 0);
  set(member::starting_valign, 0);
  frame.Line(37);
  set(member::blend_colour, 16777215);
  set(member::blend_alpha, 1);
  set(member::fog_colour, 16777215);
  set(member::fog_alpha, 0);
  set(member::xscale, 1);
  set(member::yscale, 1);
  set(member::angle, 0);
  set(member::origin_x, 0);
  set(member::origin_y, 0);
  frame.Line(47);
  set(member::wrap_max_width, -1);
  set(member::wrap_max_height, -1);
  set(member::wrap_per_char, 0);
  set(member::wrap_no_pages, 0);
  set(member::line_height_min, -1);
  set(member::line_height_max, -1);
  set(member::__page, 0);
  set(member::__ignore_command_tags, 0);
  set(member::__template, double(kvl_Script___inkstand_config_default_template_CodeId.id));
  set(member::bezier_array, zeros(6));
  frame.Line(58);
  set(member::tw_window, 0);
  set(member::tw_window_array, zeros(8));
  set(member::tw_do, 0);
  set(member::tw_in, 1);
  set(member::tw_skip, 0);
  set(member::tw_backwards, 0);
  set(member::tw_function, undefined);
  set(member::tw_paused, 0);
  set(member::tw_delay_paused, 0);
  set(member::tw_delay_end, -1);
  set(member::tw_event_previous, -1);
  set(member::tw_event_char_previous, -1);
  set(member::tw_event_visited_struct,
      NewLiteral(KVL_CODE_ID(KVL_VISITED_LITERAL).id, KVL_STRINGIFY(KVL_VISITED_LITERAL)));
  set(member::tw_sound_array, undefined);
  set(member::tw_sound_overlap, 0);
  set(member::tw_sound_pitch_min, 1);
  set(member::tw_sound_pitch_max, 1);
  set(member::tw_sound_per_char, 0);
  set(member::tw_sound_finish_time, me.Global(builtin::current_time));
  set(member::tw_anim_speed, 1);
  set(member::tw_anim_smoothness, 0);
  set(member::tw_inline_speed, 1);
  RValue easeMethod;  // an integer, as the shader's easing selector
  easeMethod.kind = KIND_INT32;
  easeMethod.v64 = 1;
  set(member::tw_anim_ease_method, easeMethod);
  set(member::tw_anim_dx, 0);
  set(member::tw_anim_dy, 0);
  set(member::tw_anim_xscale, 1);
  set(member::tw_anim_yscale, 1);
  set(member::tw_anim_rotation, 0);
  set(member::tw_anim_alpha_duration, 1);
  frame.Line(90);
  set(member::animation_time, me.Global(builtin::current_time));
  set(member::animation_tick_speed__, 1);
  set(member::animation_array, zeros(20));
  set(member::animation_blink_on_duration, 8);
  set(member::animation_blink_off_duration, 8);
  set(member::animation_blink_time_offset, 0);
  set(member::animation_blink_state, 1);
  frame.Line(98);
  set(member::msdf_shadow_colour, 0);
  set(member::msdf_shadow_alpha, 0);
  set(member::msdf_shadow_xoffset, 0);
  set(member::msdf_shadow_yoffset, 0);
  set(member::msdf_border_colour, 0);
  set(member::msdf_border_thickness, 0);
  set(member::msdf_feather_thickness, 1);

  frame.Line(107);
  me.Script(kvl_Script___inkstand_config_default_template);
  return result;
}

// The visited-event literal: a struct with no members.
RValue& KVL_VISITED_LITERAL(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  kvc::Frame frame(KVL_STRINGIFY(KVL_VISITED_LITERAL), self, result);
  return result;
}

// ---- The methods --------------------------------------------------------------------------

#define KVL_ELEMENT_METHOD(number)                                                          \
  RValue& KVL_METHOD(__inkstand_class_element, number)(CInstance * self, CInstance * other, \
                                                       RValue & result, int argc, RValue** args)
#define KVL_ELEMENT_FRAME(number) \
  kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_element, number), self, result)

// overwrite(text, [unique_id]): the element shows another text, or is cached under another
// id; under a new cache name it leaves its old entry and registers under the new one.
// The name is joined before anything is stored, so a text or id that cannot be joined
// changes nothing.
KVL_ELEMENT_METHOD(358478) {
  KVL_ELEMENT_FRAME(358478);
  kvc::Self me(self, other);
  (void)other;
  const RValue& text = kvc::Arg(argc, args, 0);
  const bool newId = argc > 1 && !kvc::Equal(*args[1], kvc::Undefined());
  const RValue uniqueId = newId ? *args[1] : me[member::unique_id];
  frame.Line(3587);
  const RValue name = ElementKey(text, uniqueId);
  kvc::Holder hold(self);
  me[member::text] = text;
  if (newId) me[member::unique_id] = uniqueId;
  result = kvc::Self(self);
  if (name == me[member::cache_name]) return result;

  frame.Line(3592);
  CallMember(self, other, kvc::Self(self), member::flush);
  me[member::flushed] = 0;
  MarkDirty(me);
  me[member::cache_name] = name;
  frame.Line(3597);
  const RValue holder =
      LiveElement(me, me(fn::ds_map_find_value, me.Global(global::__inkstand_ecache_dict), name));
  if (!kvc::Equal(holder, kvc::Undefined())) {
    me.Script(kvl_Script___inkstand_trace, "Warning! Flushing element \"", name,
              "\" due to cache name collision (try choosing a different unique ID)");
    CallMember(self, other, holder, member::flush);
  }
  frame.Line(3603);
  Register(self, other, name);
  return result;
}

// starting_format(font, colour): a font name (undefined keeps the font) and a colour
// number or name (undefined or negative keeps the colour).
KVL_ELEMENT_METHOD(481979) {
  KVL_ELEMENT_FRAME(481979);
  kvc::Self me(self, other);
  result = kvc::Self(self);
  const RValue& font = kvc::Arg(argc, args, 0);
  RValue colour = kvc::Arg(argc, args, 1);
  kvc::Holder hold(self);
  frame.Line(4821);
  if (me(fn::is_string, font)) {
    SetModelSetting(me, member::starting_font, font);
  } else if (!kvc::Equal(font, kvc::Undefined())) {
    frame.Line(4826);
    me.Script(kvl_Script___inkstand_error,
              "Fonts should be specified using their name as a string\nUse <undefined> to "
              "not set a new font");
    return result;
  }
  frame.Line(4830);
  if (kvc::Equal(colour, kvc::Undefined())) return result;
  if (!ColourValue(me, &colour)) return result;
  if (!kvc::Equal(colour, kvc::Undefined()) && !Less(colour, 0))
    SetModelSetting(me, member::starting_colour, colour);
  return result;
}

// align(halign, valign): the constants, or the pinned names for the horizontal one.
KVL_ELEMENT_METHOD(604280) {
  KVL_ELEMENT_FRAME(604280);
  kvc::Self me(self, other);
  result = kvc::Self(self);
  RValue halign = kvc::Arg(argc, args, 0);
  if (halign.Kind() == KIND_STRING) {
    const struct {
      const char* name;
      double value;
    } kPinned[] = {{"pin_left", 3}, {"pin_centre", 4}, {"pin_center", 4}, {"pin_right", 5}};
    for (const auto& pinned : kPinned)
      if (kvc::Equal(halign, pinned.name)) {
        halign = pinned.value;
        break;
      }
  }
  kvc::Holder hold(self);
  frame.Line(6048);
  SetModelSetting(me, member::starting_halign, halign);
  SetModelSetting(me, member::starting_valign, kvc::Arg(argc, args, 1));
  return result;
}

// blend(colour, alpha)
KVL_ELEMENT_METHOD(678181) {
  KVL_ELEMENT_FRAME(678181);
  frame.Line(6787);
  SetColourAndAlpha(self, other, argc, args, member::blend_colour, member::blend_alpha);
  result = kvc::Self(self);
  return result;
}

// The setters that store their arguments as passed, in order, into their fields.
#define KVL_STORING_SETTER(number, ...)            \
  KVL_ELEMENT_METHOD(number) {                     \
    KVL_ELEMENT_FRAME(number);                     \
    kvc::Self me(self, other);                     \
    StoreArguments(me, {__VA_ARGS__}, argc, args); \
    result = kvc::Self(self);                      \
    return result;                                 \
  }
// transform(xscale, yscale, angle)
KVL_STORING_SETTER(730782, &member::xscale, &member::yscale, &member::angle)
// origin(x, y)
KVL_STORING_SETTER(753383, &member::origin_x, &member::origin_y)

// wrap(max_width, [max_height], [per_char]): lines wrap, pages follow one another.
KVL_ELEMENT_METHOD(774484) {
  KVL_ELEMENT_FRAME(774484);
  kvc::Self me(self, other);
  frame.Line(7750);
  SetWrap(me, argc, args, 0);
  result = kvc::Self(self);
  return result;
}

// fit_to_box(max_width, [max_height], [per_char]): the text shrinks instead of paging.
KVL_ELEMENT_METHOD(867785) {
  KVL_ELEMENT_FRAME(867785);
  kvc::Self me(self, other);
  frame.Line(8683);
  SetWrap(me, argc, args, 1);
  result = kvc::Self(self);
  return result;
}

// line_height(min, max)
KVL_ELEMENT_METHOD(950886) {
  KVL_ELEMENT_FRAME(950886);
  kvc::Self me(self, other);
  kvc::Holder hold(self);
  frame.Line(9514);
  SetModelSetting(me, member::line_height_min, kvc::Arg(argc, args, 0));
  SetModelSetting(me, member::line_height_max, kvc::Arg(argc, args, 1));
  result = kvc::Self(self);
  return result;
}

// template(template, [execute_only_on_change]): one function or an array of them, stored
// and run on the element at once.
KVL_ELEMENT_METHOD(997387) {
  KVL_ELEMENT_FRAME(997387);
  kvc::Self me(self, other);
  result = kvc::Self(self);
  RValue functions = kvc::Arg(argc, args, 0);
  const bool onlyOnChange = kvc::Truth(ArgOr(argc, args, 1, 0));
  const RValue stored = me[member::__template];
  kvc::Holder hold(self);
  frame.Line(9980);
  if (me(fn::is_array, functions)) {
    if (onlyOnChange && me(fn::is_array, stored) && me(fn::array_equals, stored, functions))
      return result;
    me[member::__template] = functions;
    frame.Line(9990);
    const RValue count = me(fn::array_length, functions);
    for (int32_t i = 0; i < RValue_ToInt32(&count); ++i) kvc::Invoke(self, other, *functions[i]);
    return result;
  }
  if (onlyOnChange && !me(fn::is_array, stored) && kvc::Equal(stored, functions)) return result;
  me[member::__template] = functions;
  frame.Line(10000);
  kvc::Invoke(self, other, functions);
  return result;
}

// page(page_index): the page shown; the typewriter starts over on another page.
KVL_ELEMENT_METHOD(1088588) {
  KVL_ELEMENT_FRAME(1088588);
  kvc::Self me(self, other);
  result = kvc::Self(self);
  const RValue previous = me[member::__page];
  {
    kvc::Holder hold(self);
    me[member::__page] = kvc::Arg(argc, args, 0);
  }
  frame.Line(10893);
  if (me[member::__page] != previous)
    CallMember(self, other, kvc::Self(self), member::__refresh_typewriter_for_page);
  return result;
}

// fog(colour, alpha)
KVL_ELEMENT_METHOD(1113189) {
  KVL_ELEMENT_FRAME(1113189);
  frame.Line(11140);
  SetColourAndAlpha(self, other, argc, args, member::fog_colour, member::fog_alpha);
  result = kvc::Self(self);
  return result;
}

// ignore_command_tags(state)
KVL_ELEMENT_METHOD(1161790) {
  KVL_ELEMENT_FRAME(1161790);
  kvc::Self me(self, other);
  kvc::Holder hold(self);
  frame.Line(11625);
  SetModelSetting(me, member::__ignore_command_tags, kvc::Arg(argc, args, 0));
  result = kvc::Self(self);
  return result;
}

// bezier() or bezier(x1, y1, x2, y2, x3, y3, x4, y4): the curve the text follows, kept
// relative to its first point.
KVL_ELEMENT_METHOD(1201691) {
  KVL_ELEMENT_FRAME(1201691);
  kvc::Self me(self, other);
  result = kvc::Self(self);
  RValue curve;
  frame.Line(12025);
  if (argc == 0) {
    curve = me(fn::array_create, 6, 0);
  } else if (argc == 8) {
    // The six differences in their order, each raising the subtraction's error itself.
    RValue relative[6];
    for (int i = 0; i < 6; ++i) relative[i] = *args[2 + i] - *args[i % 2];
    curve = me(fn::NewKVLArray, relative[0], relative[1], relative[2], relative[3], relative[4],
               relative[5]);
  } else {
    frame.Line(12040);
    me.Script(kvl_Script___inkstand_error, "Wrong number of arguments (", argc,
              ") provided\nExpecting 0 or 8");
    return result;
  }
  frame.Line(12045);
  if (!me(fn::array_equals, me[member::bezier_array], curve)) {
    kvc::Holder hold(self);
    MarkDirty(me);
    me[member::bezier_array] = curve;
  }
  return result;
}

// typewriter_off(): the typewriter stops; a running one is first brought back to the
// start of the page.
KVL_ELEMENT_METHOD(1292792) {
  KVL_ELEMENT_FRAME(1292792);
  kvc::Self me(self, other);
  (void)argc;
  (void)args;
  result = kvc::Self(self);
  frame.Line(12930);
  if (me[member::tw_do])
    CallMember(self, other, kvc::Self(self), member::__refresh_typewriter_for_page);
  me[member::tw_do] = 0;
  return result;
}

// animation_sync(source): the animation clock and its speed taken from another element.
KVL_ELEMENT_METHOD(17110104) {
  KVL_ELEMENT_FRAME(17110104);
  kvc::Self me(self, other);
  result = kvc::Self(self);
  const RValue& source = kvc::Arg(argc, args, 0);
  frame.Line(17115);
  if (!me(fn::is_struct, source)) return result;
  if (kvc::Equal(source, me.Global(global::__inkstand_null_element))) return result;
  frame.Line(17120);
  me[member::animation_time] = kvc::Value(source)[member::animation_time];
  me[member::animation_tick_speed__] = kvc::Value(source)[member::animation_tick_speed__];
  return result;
}

// The eight effect setters: each writes its run of animation_array.
#define KVL_EFFECT_SETTER(number, first, count) \
  KVL_ELEMENT_METHOD(number) {                  \
    KVL_ELEMENT_FRAME(number);                  \
    kvc::Self me(self, other);                  \
    StoreEffect(me, first, count, argc, args);  \
    result = kvc::Self(self);                   \
    return result;                              \
  }
KVL_EFFECT_SETTER(17543105, 0, 3)   // animation_wave
KVL_EFFECT_SETTER(17892106, 3, 2)   // animation_shake
KVL_EFFECT_SETTER(18166107, 5, 2)   // animation_rainbow
KVL_EFFECT_SETTER(18452108, 7, 2)   // animation_wobble
KVL_EFFECT_SETTER(18735109, 9, 2)   // animation_pulse
KVL_EFFECT_SETTER(19033110, 11, 3)  // animation_wheel
KVL_EFFECT_SETTER(19412111, 14, 3)  // animation_cycle
KVL_EFFECT_SETTER(19813112, 17, 3)  // animation_jitter
#undef KVL_EFFECT_SETTER

// animation_tick_speed(speed)
KVL_STORING_SETTER(16950103, &member::animation_tick_speed__)
// animation_blink(on_duration, off_duration, time_offset)
KVL_STORING_SETTER(20199113, &member::animation_blink_on_duration,
                   &member::animation_blink_off_duration, &member::animation_blink_time_offset)
// msdf_shadow(colour, alpha, xoffset, yoffset)
KVL_STORING_SETTER(20482114, &member::msdf_shadow_colour, &member::msdf_shadow_alpha,
                   &member::msdf_shadow_xoffset, &member::msdf_shadow_yoffset)
// msdf_border(colour, thickness)
KVL_STORING_SETTER(20771115, &member::msdf_border_colour, &member::msdf_border_thickness)
// msdf_feather(thickness)
KVL_STORING_SETTER(20967116, &member::msdf_feather_thickness)
#undef KVL_STORING_SETTER

// ---- The element's model ----------------------------------------------------------------

namespace {

// One part of the model cache name: its text, with a backslash doubled and a ":" written
// as "\:", so that no two sets of parts share a name.
void AppendPart(std::string* name, const RValue& part) {
  if (!name->empty()) *name += ':';
  const RValue text =
      part.Kind() == KIND_STRING ? part : kvc::Call(fn::string, kvc::Global(), kvc::Global(), part);
  for (const char* c = RValue_GetStringOrEmpty(&text); *c; ++c) {
    if (*c == '\\' || *c == ':') *name += '\\';
    *name += *c;
  }
}

// The name under which elements with this text and these layout settings share a model.
RValue ModelCacheName(const kvc::Self& me) {
  std::string name;
  for (const kvc::Var* part :
       {&member::text, &member::starting_font, &member::starting_colour, &member::starting_halign,
        &member::starting_valign, &member::line_height_min, &member::line_height_max,
        &member::wrap_max_width, &member::wrap_max_height, &member::wrap_per_char,
        &member::wrap_no_pages, &member::bezier_array, &member::__ignore_command_tags})
    AppendPart(&name, me[*part]);
  return RValue(name.c_str());
}

}  // namespace

// __get_model(allow_create): the model of the element's text and layout settings, from
// the model cache or, when allowed, newly built; the null model when there is none.
KVL_ELEMENT_METHOD(36962135) {
  KVL_ELEMENT_FRAME(36962135);
  kvc::Self me(self, other);
  kvc::Holder hold(self);
  frame.Line(3696);
  const RValue text = me[member::text];
  if (me[member::flushed] || kvc::Equal(text, RValue(""))) {
    me[member::model] = me.Global(global::__inkstand_null_model);
  } else {
    if (me[member::model_cache_name_dirty]) {
      frame.Line(3701);
      me[member::model_cache_name_dirty] = 0;
      me[member::model_cache_name] = ModelCacheName(me);
    }
    frame.Line(3705);
    const RValue name = me[member::model_cache_name];
    const kvc::Value entry =
        me(fn::ds_map_find_value, me.Global(global::__inkstand_mcache_dict), name);
    RValue model;
    if (entry != kvc::Undefined() && me(fn::weak_ref_alive, entry) &&
        !entry[member::ref][member::flushed]) {
      model = entry[member::ref];
    } else if (kvc::Value(kvc::Arg(argc, args, 0))) {
      frame.Line(3712);
      model = Construct(self, other, gen::global::__inkstand_class_model,
                        kvl_Script___inkstand_class_model, kvc::Self(self), name);
    }
    if (kvc::Equal(model, kvc::Undefined())) model = me.Global(global::__inkstand_null_model);
    me[member::model] = model;
  }
  result = me[member::model];
  return result;
}
