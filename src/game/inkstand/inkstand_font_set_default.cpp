// Choosing the library's default font by name.
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_font_names.h"

using namespace inkstand;

// Binds the script that checks that its argument is a string and stores it in the global naming
// the default font. PendingFont reads the same global on construction and writes that value back
// when its font is abandoned, so a default set in between is replaced in that case.
RValue& kvl_GlobalScript_inkstand_font_set_default(CInstance* self, CInstance*, RValue& result, int,
                                                   RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_font_set_default", self, result);
  frame.Line(5);
  kvc::BindFunction(self, global::inkstand_font_set_default, kvl_Script_inkstand_font_set_default);
  return result;
}

// function inkstand_font_set_default(_font)
// {
//     __inkstand_init();
//     if (!is_string(_font)) { __inkstand_error("The default font should be ..."); return
//     undefined; } global.__inkstand_default_font = _font;
// }
RValue& kvl_Script_inkstand_font_set_default(CInstance* self, CInstance* other, RValue& result,
                                             int argc, RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_font_set_default", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_font_set_default_CodeId.id);
  const RValue& font = kvc::Arg(argc, args, 0);
  frame.Line(7);
  // Runs before the type check, so a call with a refused argument has still run the init script.
  me.Script(kvl_GlobalScript___inkstand_init);
  frame.Line(9);
  if (!me(fn::is_string, font)) {
    frame.Line(11);
    me.Script(kvl_Script___inkstand_error,
              "The default font should be defined using its name as a string.\n(Input was "
              "an invalid datatype)");
    return result;
  }
  frame.Line(15);
  // Only the type has been checked: the name is stored without a lookup in the font registry.
  me.Global(global::__inkstand_default_font) = font;
  return result;
}
