// mouse_in_tile: is the mouse inside the tilesize square whose top-left corner is (x, y)?
// The square is open on its left and top edges and closed on its right and bottom ones, so
// of two tiles side by side only the left one holds the shared edge; every comparison
// allows the math epsilon.
#include "core/value_ops.h"
#include "game/philtrone/global_script.h"
#include "game/philtrone/philtrone_vars.h"

using namespace philtrone;

namespace {

// a <= b within the math epsilon; false when the two cannot be ordered.
bool AtMost(const RValue& a, const RValue& b) {
  const int order = RValue_Compare(&a, &b, MathEpsilon, false);
  return order == COMPARE_LESS || order == COMPARE_EQUAL;
}

}  // namespace

RValue& kvl_Script_mouse_in_tile(CInstance* self, CInstance*, RValue& result, int argc,
                                 RValue** args) {
  kvc::Frame frame("kvl_Script_mouse_in_tile", self, result);
  const RValue& x = kvc::Arg(argc, args, 0);
  const RValue& y = kvc::Arg(argc, args, 1);
  const RValue size = kvc::Get(kvc::Global(), var::tilesize);
  const RValue mx = kvc::Get(self, var::mouse_x), my = kvc::Get(self, var::mouse_y);
  const bool inside =
      kvc::Less(x, mx) && AtMost(mx, x + size) && kvc::Less(y, my) && AtMost(my, y + size);
  result = inside ? 1.0 : 0.0;
  return result;
}

PHILTRONE_GLOBAL_SCRIPT(mouse_in_tile)
