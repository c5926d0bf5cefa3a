// The font record: the struct that describes one font of the library, entered in the
// font registry under its name as soon as it is made.
#include "core/value_convert.h"
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"

using namespace inkstand;

// Running the global script ties the constructor function to its global name. Each construction
// then puts the new struct into the registry map and gives every field a starting value, mostly
// undefined. copy_to later passes these fields on to another record, which keeps its own name and
// type, so a record can take over a font's data without changing its place in the registry.
RValue& kvl_GlobalScript___inkstand_class_font(CInstance* self, CInstance*, RValue& result, int,
                                               RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_class_font", self, result);
  frame.Line(1);
  kvc::BindConstructor(self, global::__inkstand_class_font, kvl_Script___inkstand_class_font);
  return result;
}

// function __inkstand_class_font(_name, _type) constructor
// {
//     ds_map_set(global.__inkstand_font_data, _name, self);
//     name = _name; type = _type; path = undefined; ...
//     static copy_to = function(_new) { ... }
// }
RValue& kvl_Script___inkstand_class_font(CInstance* self, CInstance* other, RValue& result,
                                         int argc, RValue** args) {
  kvc::Frame frame("kvl_Script___inkstand_class_font", self, result);
  kvc::Self me(self, other);
  kvc::Constructor constructor(self, "kvl_Script___inkstand_class_font",
                               kvl_Script___inkstand_class_font_CodeId.id);
  constructor.StaticMethod(member::copy_to, KVL_METHOD(__inkstand_class_font, 775141));
  const RValue& name = kvc::Arg(argc, args, 0);
  const RValue& type = kvc::Arg(argc, args, 1);
  frame.Line(3);
  // The map refers to the struct itself, so the fields set below show up through the registry too.
  // A second font of the same name replaces the first one's entry.
  me(fn::ds_map_set, me.Global(global::__inkstand_font_data), name, kvc::Self(self));

  kvc::Holder hold(self);
  const RValue undefined;
  frame.Line(5);
  me[member::name] = name;
  frame.Line(6);
  me[member::type] = type;
  frame.Line(7);
  me[member::path] = undefined;
  frame.Line(9);
  me[member::glyphs_map] = undefined;
  frame.Line(10);
  me[member::glyphs_array] = undefined;
  frame.Line(11);
  // Both bounds start equal, so the initial range covers the single value 32.
  me[member::glyph_min] = 32;
  frame.Line(12);
  me[member::glyph_max] = 32;
  frame.Line(13);
  me[member::space_width] = undefined;
  frame.Line(15);
  me[member::mapstring] = undefined;
  frame.Line(16);
  me[member::separation] = undefined;
  frame.Line(18);
  me[member::msdf_range] = undefined;
  frame.Line(20);
  // The scale fields start as numbers, not undefined, so they can be used in arithmetic before
  // anything sets them.
  me[member::xscale] = 1;
  frame.Line(21);
  me[member::yscale] = 1;
  frame.Line(22);
  me[member::scale_dist] = 1;
  frame.Line(24);
  me[member::style_regular] = undefined;
  frame.Line(25);
  me[member::style_bold] = undefined;
  frame.Line(26);
  me[member::style_italic] = undefined;
  frame.Line(27);
  me[member::style_bold_italic] = undefined;
  return result;
}

// static copy_to = function(_new)
// {
//     var _names = variable_struct_get_names(self);
//     var _i = 0;
//     repeat(array_length(_names))
//     {
//         var _name = _names[_i];
//         if ((_name != "name") && (_name != "type"))
//         {
//             variable_struct_set(_new, _name, variable_struct_get(self, _name));
//         }
//         ++_i;
//     }
// }
RValue& KVL_METHOD(__inkstand_class_font, 775141)(CInstance* self, CInstance* other, RValue& result,
                                                  int argc, RValue** args) {
  kvc::Frame frame(KVL_METHOD_NAME(__inkstand_class_font, 775141), self, result);
  kvc::Self me(self, other);
  const RValue& target = kvc::Arg(argc, args, 0);
  frame.Line(31);
  // The list of names is taken once, before any write, so setting members on the target cannot
  // disturb the loop.
  RValue names = me(fn::variable_struct_get_names, kvc::Self(self));
  frame.Line(32);
  double index = 0;
  frame.Line(33);
  RValue countValue = me(fn::array_length, names);
  // The count runs down while the index runs up: with 3 names, n is 3, 2, 1 and the index 0, 1, 2.
  // An empty list gives no pass.
  for (double n = RValue_ToReal(&countValue); n >= 1; n -= 1) {
    frame.Line(35);
    const RValue name = *names[int32_t(index)];
    frame.Line(36);
    // The target stays filed under its own name, so copying the name would make the record
    // disagree with its key. Of the 18 fields the constructor sets, 16 are copied.
    if (!kvc::Equal(name, "name") && !kvc::Equal(name, "type")) {
      frame.Line(38);
      // The copy is shallow, and undefined values overwrite the target's too.
      me(fn::variable_struct_set, target, name, me(fn::variable_struct_get, kvc::Self(self), name));
    }
    frame.Line(40);
    // Skipped names must advance the index as well, or the next pass would read the same name
    // again.
    index += 1;
  }
  return result;
}
