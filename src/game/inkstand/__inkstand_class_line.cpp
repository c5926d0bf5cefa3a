// A line of a laid-out page: its characters, its vertical middle within the page, its
// size and its alignment. A plain record that the model generator fills.
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"

using namespace inkstand;

RValue& kvl_GlobalScript___inkstand_class_line(CInstance* self, CInstance*, RValue& result, int,
                                               RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_class_line", self, result);
  frame.Line(1);
  kvc::BindConstructor(self, global::__inkstand_class_line, kvl_Script___inkstand_class_line);
  return result;
}

// function __inkstand_class_line() constructor
// {
//     start_char = 0; last_char = 0; y = 0; width = 0; height = 0; halign = fa_left;
// }
RValue& kvl_Script___inkstand_class_line(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Script___inkstand_class_line", self, result);
  kvc::Constructor constructor(self, "kvl_Script___inkstand_class_line",
                               kvl_Script___inkstand_class_line_CodeId.id);
  kvc::Self me(self, other);
  kvc::Holder hold(self);
  frame.Line(3);
  me[member::start_char] = 0;
  me[member::last_char] = 0;
  // "y" names an instance's position too; on a struct it is the struct's own member.
  frame.Line(4);
  me[member::y] = 0;
  frame.Line(5);
  me[member::width] = 0;
  me[member::height] = 0;
  me[member::halign] = 0;
  return result;
}
