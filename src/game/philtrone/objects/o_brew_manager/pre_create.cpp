// The brewing manager's pre-create performs its parent's and nothing else.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

using namespace philtrone::brew;

RValue& kvl_Object_o_BrewManager_PreCreate_0(CInstance* self, CInstance* other, RValue& result,
                                             int, RValue**) {
  kvc::Frame frame("kvl_Object_o_BrewManager_PreCreate_0", self, result);
  kvc::Call(fn::event_inherited, self, other);
  return result;
}
