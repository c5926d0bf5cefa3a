// Adding every font asset of the game, up to the first index without a font.
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_font_add_all(CInstance* self, CInstance*, RValue& result, int,
                                               RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_font_add_all", self, result);
  frame.Line(4);
  kvc::BindFunction(self, global::inkstand_font_add_all, kvl_Script_inkstand_font_add_all);
  return result;
}

// function inkstand_font_add_all()
// {
//     __inkstand_init();
//     var _i = 0;
//     repeat(9999)
//     {
//         if (!font_exists(_i)) break;
//         var _name = font_get_name(_i);
//         if (string_copy(_name, 1, 9) != "__newfont") inkstand_font_add(_name);
//         ++_i;
//     }
// }
RValue& kvl_Script_inkstand_font_add_all(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Script_inkstand_font_add_all", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_font_add_all_CodeId.id);
  frame.Line(6);
  me.Script(kvl_GlobalScript___inkstand_init);
  constexpr int kMostFonts = 9999;
  for (int i = 0; i < kMostFonts; ++i) {
    frame.Line(11);
    if (!me(fn::font_exists, double(i))) break;
    frame.Line(13);
    const RValue name = me(fn::font_get_name, double(i));
    frame.Line(14);
    // Fonts made while the game runs are named "__newfont" and their index.
    if (me(fn::string_copy, name, 1.0, 9.0) != "__newfont")
      me.Script(kvl_Script_inkstand_font_add, name);
  }
  return result;
}
