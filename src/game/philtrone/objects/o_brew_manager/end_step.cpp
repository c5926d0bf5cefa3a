// The brewing manager's end step has nothing to do.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

RValue& kvl_Object_o_BrewManager_Step_2(CInstance* self, CInstance*, RValue& result, int,
                                        RValue**) {
  kvc::Frame frame("kvl_Object_o_BrewManager_Step_2", self, result);
  return result;
}
