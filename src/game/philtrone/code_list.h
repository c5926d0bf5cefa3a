// PHILTRONE's compiled functions, in code-entry order: the object events by object index
// and event, then each script with its global script, then the first room's creation
// code. A function joins the list when it is written; the game data generator binds each
// name to its object event, script, global script or room, and the executable's table of
// compiled functions is made from the same list (game/program_code.h).
#pragma once

#define PHILTRONE_CODE(X)
