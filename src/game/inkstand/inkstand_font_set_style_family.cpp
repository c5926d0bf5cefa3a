// Grouping up to four registered fonts into one style family.
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_font_set_style_family(CInstance* self, CInstance*, RValue& result,
                                                        int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_font_set_style_family", self, result);
  frame.Line(7);
  kvc::BindFunction(self, global::inkstand_font_set_style_family,
                    kvl_Script_inkstand_font_set_style_family);
  return result;
}

// function inkstand_font_set_style_family(_regular, _bold, _italic, _bold_italic)
// {
//     var _family = array_create(4, undefined);
//     var _i = 0; repeat(4) { if ((argument_count > _i) && is_string(argument[_i])) _family[_i] =
//     argument[_i]; ++_i; } var _i = 0; repeat(4)
//     {
//         var _font_data = global.__inkstand_font_data[? _family[_i]];
//         if (is_struct(_font_data))
//             with(_font_data) { style_regular = _family[0]; style_bold = _family[1]; ... }
//         ++_i;
//     }
// }
RValue& kvl_Script_inkstand_font_set_style_family(CInstance* self, CInstance* other, RValue& result,
                                                  int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_font_set_style_family", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_font_set_style_family_CodeId.id);
  frame.Line(9);
  const RValue family = me(fn::array_create, 4.0, kvc::Undefined());
  for (int k = 0; k < 4; ++k) {
    frame.Line(13);
    if (k < argc && me(fn::is_string, *args[k])) StoreElement(family, k, *args[k]);
  }
  const kvc::Var* const fields[4] = {&member::style_regular, &member::style_bold,
                                     &member::style_italic, &member::style_bold_italic};
  for (int k = 0; k < 4; ++k) {
    frame.Line(20);
    RValue font =
        me(fn::ds_map_find_value, me.Global(global::__inkstand_font_data), ElementOf(family, k));
    if (!me(fn::is_struct, font)) continue;
    CInstance* withSelf = self;
    CInstance* withOther = other;
    kvc::Self each(withSelf, withOther);
    for (kvc::With w(withSelf, withOther, font); w.Next();) {
      frame.Line(24);
      for (int field = 0; field < 4; ++field) each[*fields[field]] = ElementOf(family, field);
    }
  }
  return result;
}
