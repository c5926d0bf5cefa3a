// Makes the typewriter hold at every occurrence of a character in texts laid out from
// now on, for a number of milliseconds.
#include "game/inkstand/inkstand_builtins.h"
#include "game/inkstand/inkstand_code.h"
#include "game/inkstand/inkstand_helpers.h"

using namespace inkstand;

RValue& kvl_GlobalScript_inkstand_typewriter_add_character_delay(CInstance* self, CInstance*,
                                                                 RValue& result, int, RValue**) {
  kvc::Frame frame("kvl_GlobalScript_inkstand_typewriter_add_character_delay", self, result);
  frame.Line(1);
  kvc::BindFunction(self, global::inkstand_typewriter_add_character_delay,
                    kvl_Script_inkstand_typewriter_add_character_delay);
  return result;
}

// function inkstand_typewriter_add_character_delay(_character, _delay)
// {
//     if (is_string(_character)) _character = ord(_character);
//     global.__inkstand_character_delay = true;
//     ds_map_set(global.__inkstand_character_delay_map, _character, _delay);
// }
RValue& kvl_Script_inkstand_typewriter_add_character_delay(CInstance* self, CInstance* other,
                                                           RValue& result, int argc,
                                                           RValue** args) {
  kvc::Frame frame("kvl_Script_inkstand_typewriter_add_character_delay", self, result);
  kvc::Self me(self, other);
  kvc::Statics(kvl_Script_inkstand_typewriter_add_character_delay_CodeId.id);
  RValue character = kvc::Arg(argc, args, 0);
  frame.Line(3);
  if (me(fn::is_string, character)) character = me(fn::ord, character);
  frame.Line(5);
  me.Global(global::__inkstand_character_delay) = 1;
  frame.Line(6);
  me(fn::ds_map_set, me.Global(global::__inkstand_character_delay_map), character,
     kvc::Arg(argc, args, 1));
  return result;
}
