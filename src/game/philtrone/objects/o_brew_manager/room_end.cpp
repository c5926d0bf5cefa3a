// The brewing manager's room end frees the screen's three structures: the queue, the
// grid, then the stirring list.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"

using namespace philtrone::brew;

RValue& kvl_Object_o_BrewManager_Other_5(CInstance* self, CInstance* other, RValue& result, int,
                                         RValue**) {
  kvc::Frame frame("kvl_Object_o_BrewManager_Other_5", self, result);
  kvc::Self me(self, other);
  me(fn::ds_list_destroy, me[var::cauldron_queue]);
  me(fn::ds_grid_destroy, me[var::cauldron]);
  me(fn::ds_list_destroy, me[var::cauldron_stir_list]);
  return result;
}
