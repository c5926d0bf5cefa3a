// The test of mouse_in_tile for a caller that holds the mouse position and the tile size
// already (a loop over the cauldron's cells, where none of them changes).
#pragma once
#include "vm/compiled.h"

namespace philtrone {

// Is (mx, my) inside the square of side `size` whose top-left corner is (x, y)?
bool MouseInTile(const kvc::Value& x, const kvc::Value& y, const kvc::Value& size,
                 const kvc::Value& mx, const kvc::Value& my);

}  // namespace philtrone
