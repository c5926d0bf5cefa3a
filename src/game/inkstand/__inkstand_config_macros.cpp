// The library's compile-time settings. They were substituted into the functions that use
// them, so the file's global script has nothing left to do at run time.
#include "game/inkstand/inkstand_code.h"
#include "vm/compiled.h"

RValue& kvl_GlobalScript___inkstand_config_macros(CInstance* self, CInstance*, RValue& result, int,
                                                  RValue**) {
  kvc::Frame frame("kvl_GlobalScript___inkstand_config_macros", self, result);
  frame.Line(0);
  return result;
}
