// The brewing manager's pre-create performs its parent's and nothing else.
#include "game/philtrone/objects/o_brew_manager/brew_manager.h"
#include "game/philtrone/objects/object_events.h"

using namespace philtrone::brew;

PHILTRONE_OBJECT_PRE_CREATE(o_BrewManager)
